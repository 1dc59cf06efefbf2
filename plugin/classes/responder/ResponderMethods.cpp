// NSResponderTKV's method table: the event and action messages in the order the class declares
// them (an event method sends name: with the event's Handle, an action sends name: with the
// receiver itself as the sender, or name alone), then the responder's undo manager, next
// responder, menu and mnemonic. View wrappers inherit all of it.
#include "classes/ClassRecords.h"
#include "classes/Passthrough.h"
#include "classes/responder/Responder.h"

#include <iterator>

namespace tkv {

namespace {

using EventArgument = KnownWrapper<"NSEventTKV">;
using UndoManagerWrapper = KnownWrapper<"NSUndoManagerTKV">;
using MenuWrapper = KnownWrapper<"NSMenuTKV">;

REALmethodDefinition gMethods[] = {
    TKV_SETTER_ROW(mouseDown, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(rightMouseDown, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(otherMouseDown, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(mouseUp, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(rightMouseUp, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(otherMouseUp, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(mouseMoved, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(mouseDragged, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(scrollWheel, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(rightMouseDragged, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(otherMouseDragged, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(mouseEntered, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(mouseExited, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(keyDown, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(keyUp, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(flagsChanged, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(tabletPoint, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(tabletProximity, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(cursorUpdate, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(magnifyWithEvent, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(rotateWithEvent, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(swipeWithEvent, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(beginGestureWithEvent, e, NSEventTKV, EventArgument),
    TKV_SETTER_ROW(endGestureWithEvent, e, NSEventTKV, EventArgument),
    TKV_SENDER_ACTION_ROW(moveToBeginningOfLineAndModifySelection),
    TKV_SENDER_ACTION_ROW(moveToEndOfLineAndModifySelection),
    TKV_SENDER_ACTION_ROW(moveToBeginningOfParagraphAndModifySelection),
    TKV_SENDER_ACTION_ROW(moveToEndOfParagraphAndModifySelection),
    TKV_SENDER_ACTION_ROW(moveToEndOfDocumentAndModifySelection),
    TKV_SENDER_ACTION_ROW(moveToBeginningOfDocumentAndModifySelection),
    TKV_SENDER_ACTION_ROW(pageDownAndModifySelection),
    TKV_SENDER_ACTION_ROW(pageUpAndModifySelection),
    TKV_SENDER_ACTION_ROW(moveParagraphForwardAndModifySelection),
    TKV_SENDER_ACTION_ROW(moveParagraphBackwardAndModifySelection),
    TKV_SENDER_ACTION_ROW(moveToLeftEndOfLine),
    TKV_SENDER_ACTION_ROW(moveToRightEndOfLine),
    TKV_SENDER_ACTION_ROW(moveToLeftEndOfLineAndModifySelection),
    TKV_SENDER_ACTION_ROW(moveToRightEndOfLineAndModifySelection),
    TKV_SENDER_ACTION_ROW(scrollToBeginningOfDocument),
    TKV_SENDER_ACTION_ROW(scrollToEndOfDocument),
    TKV_SENDER_ACTION_ROW(insertSingleQuoteIgnoringSubstitution),
    TKV_SENDER_ACTION_ROW(insertDoubleQuoteIgnoringSubstitution),
    TKV_SENDER_ACTION_ROW(makeBaseWritingDirectionNatural),
    TKV_SENDER_ACTION_ROW(makeBaseWritingDirectionLeftToRight),
    TKV_SENDER_ACTION_ROW(makeBaseWritingDirectionRightToLeft),
    TKV_SENDER_ACTION_ROW(makeTextWritingDirectionNatural),
    TKV_SENDER_ACTION_ROW(makeTextWritingDirectionLeftToRight),
    TKV_SENDER_ACTION_ROW(makeTextWritingDirectionRightToLeft),
    TKV_SENDER_ACTION_ROW(showContextHelp),
    TKV_ACTION_ROW(flushBufferedKeyEvents),
    TKV_SETTER_ROW(helpRequested, e, NSEventTKV, EventArgument),
    TKV_SENDER_ACTION_ROW(moveForward),
    TKV_SENDER_ACTION_ROW(moveRight),
    TKV_SENDER_ACTION_ROW(moveBackward),
    TKV_SENDER_ACTION_ROW(moveLeft),
    TKV_SENDER_ACTION_ROW(moveUp),
    TKV_SENDER_ACTION_ROW(moveDown),
    TKV_SENDER_ACTION_ROW(moveWordForward),
    TKV_SENDER_ACTION_ROW(moveWordBackward),
    TKV_SENDER_ACTION_ROW(moveToBeginningOfLine),
    TKV_SENDER_ACTION_ROW(moveToEndOfLine),
    TKV_SENDER_ACTION_ROW(moveToBeginningOfParagraph),
    TKV_SENDER_ACTION_ROW(moveToEndOfParagraph),
    TKV_SENDER_ACTION_ROW(moveToEndOfDocument),
    TKV_SENDER_ACTION_ROW(moveToBeginningOfDocument),
    TKV_SENDER_ACTION_ROW(pageDown),
    TKV_SENDER_ACTION_ROW(pageUp),
    TKV_SENDER_ACTION_ROW(centerSelectionInVisibleArea),
    TKV_SENDER_ACTION_ROW(moveBackwardAndModifySelection),
    TKV_SENDER_ACTION_ROW(moveForwardAndModifySelection),
    TKV_SENDER_ACTION_ROW(moveWordForwardAndModifySelection),
    TKV_SENDER_ACTION_ROW(moveWordBackwardAndModifySelection),
    TKV_SENDER_ACTION_ROW(moveUpAndModifySelection),
    TKV_SENDER_ACTION_ROW(moveDownAndModifySelection),
    TKV_SENDER_ACTION_ROW(moveWordRight),
    TKV_SENDER_ACTION_ROW(moveWordLeft),
    TKV_SENDER_ACTION_ROW(moveRightAndModifySelection),
    TKV_SENDER_ACTION_ROW(moveLeftAndModifySelection),
    TKV_SENDER_ACTION_ROW(moveWordRightAndModifySelection),
    TKV_SENDER_ACTION_ROW(moveWordLeftAndModifySelection),
    TKV_SENDER_ACTION_ROW(scrollPageUp),
    TKV_SENDER_ACTION_ROW(scrollPageDown),
    TKV_SENDER_ACTION_ROW(scrollLineUp),
    TKV_SENDER_ACTION_ROW(scrollLineDown),
    TKV_SENDER_ACTION_ROW(transpose),
    TKV_SENDER_ACTION_ROW(transposeWords),
    TKV_SENDER_ACTION_ROW(selectAll),
    TKV_SENDER_ACTION_ROW(selectParagraph),
    TKV_SENDER_ACTION_ROW(selectLine),
    TKV_SENDER_ACTION_ROW(selectWord),
    TKV_SENDER_ACTION_ROW(indent),
    TKV_SENDER_ACTION_ROW(insertTab),
    TKV_SENDER_ACTION_ROW(insertBacktab),
    TKV_SENDER_ACTION_ROW(insertNewline),
    TKV_SENDER_ACTION_ROW(insertParagraphSeparator),
    TKV_SENDER_ACTION_ROW(insertNewlineIgnoringFieldEditor),
    TKV_SENDER_ACTION_ROW(insertTabIgnoringFieldEditor),
    TKV_SENDER_ACTION_ROW(insertLineBreak),
    TKV_SENDER_ACTION_ROW(insertContainerBreak),
    TKV_SENDER_ACTION_ROW(changeCaseOfLetter),
    TKV_SENDER_ACTION_ROW(uppercaseWord),
    TKV_SENDER_ACTION_ROW(lowercaseWord),
    TKV_SENDER_ACTION_ROW(capitalizeWord),
    TKV_SENDER_ACTION_ROW(deleteForward),
    TKV_SENDER_ACTION_ROW(deleteBackward),
    TKV_SENDER_ACTION_ROW(deleteBackwardByDecomposingPreviousCharacter),
    TKV_SENDER_ACTION_ROW(deleteWordForward),
    TKV_SENDER_ACTION_ROW(deleteWordBackward),
    TKV_SENDER_ACTION_ROW(deleteToBeginningOfLine),
    TKV_SENDER_ACTION_ROW(deleteToEndOfLine),
    TKV_SENDER_ACTION_ROW(deleteToBeginningOfParagraph),
    TKV_SENDER_ACTION_ROW(deleteToEndOfParagraph),
    TKV_SENDER_ACTION_ROW(yank),
    TKV_SENDER_ACTION_ROW(complete),
    TKV_SENDER_ACTION_ROW(setMark),
    TKV_SENDER_ACTION_ROW(deleteToMark),
    TKV_SENDER_ACTION_ROW(selectToMark),
    TKV_SENDER_ACTION_ROW(swapWithMark),
    TKV_SENDER_ACTION_ROW(cancelOperation),

    TKV_GETTER_ROW(undoManager, NSUndoManagerTKV, UndoManagerWrapper),
    // The setters pass the value's Handle on; they neither retain it nor keep the wrapper.
    TKV_PROPERTY_ROW(nextResponder, setNextResponder, NSResponderTKV, ResponderWrapper),
    TKV_PROPERTY_ROW(menu, setMenu, NSMenuTKV, MenuWrapper),
    TKV_TRANSFORM_ROW(performMnemonic, theString, string, String, boolean, Boolean),
};

static_assert(std::size(gMethods) == 123);

}  // namespace

std::span<REALmethodDefinition> ResponderMethodTable() { return gMethods; }

}  // namespace tkv
