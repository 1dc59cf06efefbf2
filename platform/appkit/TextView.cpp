// NSText and NSTextView: a view that holds a string, its selection and its editing state, and
// makes the user's edits undoable.
//
// NSText answers the text and the selection and changes them as a program does
// (-setString:, -replaceCharactersInRange:withString:, -setSelectedRange:): such changes are not
// registered for undo and post no notification. NSTextView takes the user's input: it accepts
// first responder when it is selectable; -keyDown: goes through -interpretKeyEvents: to
// -insertText: or to a command of the key bindings (the actions are in TextActions.cpp); its
// edits post NSTextDidBeginEditingNotification (the first one after it became first responder),
// NSTextDidChangeNotification (every one, through -didChangeText, which the view sends itself
// at the end of each edit) and, when it resigns first responder or a field editor ends editing,
// NSTextDidEndEditingNotification.
//
// Undo: when the view allows undo (-setAllowsUndo:, off for a text view made in code, as in
// Cocoa), each edit registers with the undo manager found along the responder chain (the
// window's) an operation that restores the replaced text and the selection from before the edit;
// undoing it registers the opposite operation, so redo restores the text and the selection from
// before the undo. Typing is coalesced as Cocoa coalesces it: the first character of a run
// registers one operation ("Typing"), and the characters typed right after it, across events,
// extend that operation instead of registering new ones, so the run is undone as a whole. A
// selection change, any other action, an undo or the operation leaving the undo manager ends the
// run. Deleting backwards into what the run typed belongs to the run; other deletions are
// registered on their own as "Delete".
#include "AppKitObjects.h"

#include <TKVPlatform/AppKitTesting.h>

#include <algorithm>

using appkit::Sel;

extern "C" {
id const NSTextDidBeginEditingNotification = TKVConstantString("NSTextDidBeginEditingNotification");
id const NSTextDidEndEditingNotification = TKVConstantString("NSTextDidEndEditingNotification");
id const NSTextDidChangeNotification = TKVConstantString("NSTextDidChangeNotification");
}

namespace {

Class gTextClass = Nil;
Class gTextViewClass = Nil;
Class gOperationClass = Nil;

// What undoing one edit does: `range` of the text now holds what the edit put there; it goes
// back to `replaced`, and the selection to `selection`.
struct TKV_INTERNAL UndoTextOperation : objc_object {
    NSRange range{0, 0};
    std::u16string replaced;
    NSRange selection{0, 0};
};

UndoTextOperation *NewOperation(NSRange range, std::u16string replaced, NSRange selection) {
    auto *op = static_cast<UndoTextOperation *>(platform::AllocateInstance(gOperationClass));
    op->range = range;
    op->replaced = std::move(replaced);
    op->selection = selection;
    return op;
}

void Post(NSTextObject *view, id name) {
    id center = objc::Send<id>(objc_getClass("NSNotificationCenter"), Sel<"defaultCenter">());
    objc::Send<void>(center, Sel<"postNotificationName:object:">(), name, static_cast<id>(view));
}

void NeedsDisplay(NSTextObject *view) { view->state.needsDisplay = YES; }

[[noreturn]] void RaiseRange(NSTextObject *view, const char *selector, NSRange range) {
    platform::Raise(NSRangeException, "-[%s %s]: range {%lu, %lu} out of bounds; string length %lu",
               object_getClassName(view), selector, (unsigned long)range.location, (unsigned long)range.length,
               (unsigned long)view->text.size());
}

bool InText(const NSTextObject *view, NSRange range) {
    return range.location <= view->text.size() && range.length <= view->text.size() - range.location;
}

// The undo manager to register with: none when the view does not allow undo or registration is
// off (then nothing is named either).
id RegisteringUndoManager(NSTextObject *view) {
    if (!view->allowsUndo) return nil;
    id manager = objc::Send<id>(view, Sel<"undoManager">());
    if (!manager || !objc::Send<BOOL>(manager, Sel<"isUndoRegistrationEnabled">())) return nil;
    return manager;
}

void Register(NSTextObject *view, id manager, UndoTextOperation *op) {
    objc::Send<void>(manager, Sel<"registerUndoWithTarget:selector:object:">(), static_cast<id>(view),
                     Sel<"_undoRedoTextOperation:">(), static_cast<id>(op));
    auto known = std::find_if(view->undoManagers.begin(), view->undoManagers.end(),
                              [&](const platform::Strong &m) { return m.get() == manager; });
    if (known == view->undoManagers.end()) view->undoManagers.emplace_back(manager);
}

// The run's operation, while the undo manager still holds it (its retain besides the view's).
UndoTextOperation *TypingRun(NSTextObject *view) {
    if (!view->typingRun) return nullptr;
    if (objc::Send<NSUInteger>(view->typingRun.get(), Sel<"retainCount">()) < 2) {
        view->typingRun = nil;
        return nullptr;
    }
    return static_cast<UndoTextOperation *>(view->typingRun.get());
}

// Extends the typing run by this edit when the edit continues it: typing right after what the
// run typed, or deleting backwards within it.
bool ExtendTypingRun(NSTextObject *view, NSRange range, std::u16string_view with, appkit::TextEdit kind) {
    UndoTextOperation *run = TypingRun(view);
    if (!run || view->selection.length != 0) return false;
    NSUInteger end = NSMaxRange(run->range);
    if (kind == appkit::TextEdit::Typing && range.length == 0 && range.location == end) {
        run->range.length += with.size();
        return true;
    }
    if (kind == appkit::TextEdit::Delete && with.empty() && NSMaxRange(range) == end &&
        range.location >= run->range.location && view->selection.location == end) {
        run->range.length -= range.length;
        return true;
    }
    return false;
}

// The end of one of the user's edits: sent to the view, so that a subclass that overrides
// -didChangeText hears of each one, as Cocoa's text view does.
void DidChange(NSTextObject *view) { objc::Send<void>(view, Sel<"didChangeText">()); }

void BeginEditing(NSTextObject *view) {
    if (view->editing) return;
    view->editing = true;
    Post(view, NSTextDidBeginEditingNotification);
}

// ---------- NSText: the text and the selection as a program sets them ----------

id String(NSTextObject *self, SEL) { return platform::Autorelease(platform::NewString(self->text)); }

void SetString(NSTextObject *self, SEL, id string) {
    appkit::BreakTypingRun(self);
    self->text = platform::UTF16(string);
    self->selection = NSMakeRange(self->text.size(), 0);
    self->anchor = self->text.size();
    NeedsDisplay(self);
}

// The selection keeps its place in the text around the change: after the range it moves with the
// text, within it it ends up after the new text.
void ReplaceCharacters(NSTextObject *self, SEL, NSRange range, id string) {
    if (!InText(self, range)) RaiseRange(self, "replaceCharactersInRange:withString:", range);
    std::u16string with = platform::UTF16(string);
    appkit::BreakTypingRun(self);
    self->text.replace(range.location, range.length, with);
    NSRange &sel = self->selection;
    if (sel.location >= NSMaxRange(range))
        sel.location = sel.location - range.length + with.size();
    else if (NSMaxRange(sel) > range.location)
        sel = NSMakeRange(range.location + with.size(), 0);
    self->anchor = sel.location;
    NeedsDisplay(self);
}

NSRange SelectedRange(NSTextObject *self, SEL) { return self->selection; }
void SetSelectedRange(NSTextObject *self, SEL, NSRange range) {
    if (!InText(self, range)) RaiseRange(self, "setSelectedRange:", range);
    appkit::SelectText(self, range, range.location);
}

BOOL IsEditable(NSTextObject *self, SEL) { return self->editable; }
// An editable text is selectable as well; one that is not selectable is not editable.
void SetEditable(NSTextObject *self, SEL, BOOL flag) {
    self->editable = flag ? YES : NO;
    if (flag) self->selectable = YES;
}
BOOL IsSelectable(NSTextObject *self, SEL) { return self->selectable; }
void SetSelectable(NSTextObject *self, SEL, BOOL flag) {
    self->selectable = flag ? YES : NO;
    if (!flag) self->editable = NO;
}
BOOL IsFieldEditor(NSTextObject *self, SEL) { return self->fieldEditor; }
void SetFieldEditor(NSTextObject *self, SEL, BOOL flag) { self->fieldEditor = flag ? YES : NO; }
BOOL DrawsBackground(NSTextObject *self, SEL) { return self->drawsBackground; }
void SetDrawsBackground(NSTextObject *self, SEL, BOOL flag) { self->drawsBackground = flag ? YES : NO; }
// Text runs from the top down.
BOOL Flipped(NSTextObject *, SEL) { return YES; }

// The undo managers hold operations aimed at the view, which they do not retain.
void Dealloc(NSTextObject *self, SEL) {
    for (const platform::Strong &manager : self->undoManagers)
        objc::Send<void>(manager.get(), Sel<"removeAllActionsWithTarget:">(), static_cast<id>(self));
    self->undoManagers.clear();
    objc::SendSuper<void>(self, appkit::ViewClass(), Sel<"dealloc">());  // look-up starts there
}

// ---------- NSTextView: input, responder status and undo ----------

// Posts NSTextDidChangeNotification: the text view sends it to itself at the end of each of the
// user's edits (not after a program's -setString: or -replaceCharactersInRange:withString:).
void DidChangeText(NSTextObject *self, SEL) { Post(self, NSTextDidChangeNotification); }

BOOL AllowsUndo(NSTextObject *self, SEL) { return self->allowsUndo; }
void SetAllowsUndo(NSTextObject *self, SEL, BOOL flag) { self->allowsUndo = flag ? YES : NO; }
void BreakUndoCoalescing(NSTextObject *self, SEL) { appkit::BreakTypingRun(self); }
BOOL IsCoalescingUndo(NSTextObject *self, SEL) { return TypingRun(self) ? YES : NO; }

BOOL AcceptsFirstResponder(NSTextObject *self, SEL) { return self->selectable; }
BOOL BecomeFirstResponder(NSTextObject *self, SEL) {
    NeedsDisplay(self);
    return YES;
}
BOOL ResignFirstResponder(NSTextObject *self, SEL) {
    appkit::BreakTypingRun(self);
    if (self->editing) appkit::EndEditing(self);
    NeedsDisplay(self);
    return YES;
}

void KeyDown(NSTextObject *self, SEL, id event) {
    id events = objc::Send<id>(objc_getClass("NSArray"), Sel<"arrayWithObject:">(), event);
    objc::Send<void>(self, Sel<"interpretKeyEvents:">(), events);
}

// The text replaces the given range, or the selection when the range's location is NSNotFound.
void InsertTextReplacing(NSTextObject *self, SEL, id string, NSRange replacement) {
    NSRange range = replacement.location == NSNotFound ? self->selection : replacement;
    if (!InText(self, range)) RaiseRange(self, "insertText:replacementRange:", range);
    appkit::EditText(self, range, platform::UTF16(string), appkit::TextEdit::Typing);
}
void InsertText(NSTextObject *self, SEL, id string) {
    InsertTextReplacing(self, nullptr, string, NSMakeRange(NSNotFound, 0));
}

// Undoes (or redoes) one edit and registers the way back. A program that changed the text
// without undo since may have shortened it: the range is kept within the text.
void UndoRedoTextOperation(NSTextObject *self, SEL, id operation) {
    auto *op = platform::As<UndoTextOperation>(operation, gOperationClass);
    if (!op) return;
    appkit::BreakTypingRun(self);
    NSUInteger location = std::min<NSUInteger>(op->range.location, self->text.size());
    NSUInteger length = std::min<NSUInteger>(op->range.length, self->text.size() - location);
    std::u16string current = self->text.substr(location, length);
    if (id manager = RegisteringUndoManager(self)) {
        platform::Strong back = platform::Strong::Adopt(
            NewOperation(NSMakeRange(location, op->replaced.size()), std::move(current), self->selection));
        Register(self, manager, static_cast<UndoTextOperation *>(back.get()));
    }
    self->text.replace(location, length, op->replaced);
    NSRange sel = op->selection;
    if (!InText(self, sel)) sel = NSMakeRange(location + op->replaced.size(), 0);
    self->selection = sel;
    self->anchor = sel.location;
    BeginEditing(self);
    NeedsDisplay(self);
    DidChange(self);
}

// A click puts the insertion point at the character boundary nearest to it.
void MouseDown(NSTextObject *self, SEL, id event) {
    if (!self->selectable) return;
    if (NSWindowObject *w = self->Window())
        if (w->firstResponder != self) objc::Send<BOOL>(w, Sel<"makeFirstResponder:">(), static_cast<id>(self));
    NSPoint inWindow = objc::Send<NSPoint>(event, Sel<"locationInWindow">());
    NSPoint point = objc::Send<NSPoint>(self, Sel<"convertPoint:fromView:">(), inWindow, (id)nil);
    NSUInteger at = appkit::TextIndexAtPoint(self, point);
    appkit::SelectText(self, NSMakeRange(at, 0), at);
}

}  // namespace

namespace appkit {

Class TextClass() { return gTextClass; }

void EditText(NSTextObject *view, NSRange range, std::u16string_view with, TextEdit kind) {
    if (!view->editable) {
        Beep();
        return;
    }
    // While nothing registers, the run cannot take the edit in either: it would be undone with
    // the run.
    id manager = RegisteringUndoManager(view);
    if (!manager || !ExtendTypingRun(view, range, with, kind)) {
        BreakTypingRun(view);
        if (manager) {
            platform::Strong op = platform::Strong::Adopt(NewOperation(NSMakeRange(range.location, with.size()),
                                                             view->text.substr(range.location, range.length),
                                                             view->selection));
            Register(view, manager, static_cast<UndoTextOperation *>(op.get()));
            objc::Send<void>(manager, Sel<"setActionName:">(),
                             TKVConstantString(kind == TextEdit::Typing ? "Typing" : "Delete"));
            if (kind == TextEdit::Typing) view->typingRun = op;
        }
    }
    view->text.replace(range.location, range.length, with);
    view->selection = NSMakeRange(range.location + with.size(), 0);
    view->anchor = view->selection.location;
    BeginEditing(view);
    NeedsDisplay(view);
    DidChange(view);
}

void SelectText(NSTextObject *view, NSRange range, NSUInteger anchor) {
    BreakTypingRun(view);
    view->selection = range;
    view->anchor = anchor;
    NeedsDisplay(view);
}

void BreakTypingRun(NSTextObject *view) { view->typingRun = nil; }

void EndEditing(NSTextObject *view) {
    BreakTypingRun(view);
    view->editing = false;
    Post(view, NSTextDidEndEditingNotification);
}

void DefineTextClasses() {
    gOperationClass = platform::DefineClass<UndoTextOperation>("NSUndoTextOperation", objc_getClass("NSObject"));

    gTextClass = platform::DefineClass<NSTextObject>("NSText", ViewClass());
    platform::AddMethods(gTextClass, {
        platform::Method("string", &String),
        platform::Method("setString:", &SetString),
        platform::Method("replaceCharactersInRange:withString:", &ReplaceCharacters),
        platform::Method("selectedRange", &SelectedRange),
        platform::Method("setSelectedRange:", &SetSelectedRange),
        platform::Method("isEditable", &IsEditable),
        platform::Method("setEditable:", &SetEditable),
        platform::Method("isSelectable", &IsSelectable),
        platform::Method("setSelectable:", &SetSelectable),
        platform::Method("isFieldEditor", &IsFieldEditor),
        platform::Method("setFieldEditor:", &SetFieldEditor),
        platform::Method("drawsBackground", &DrawsBackground),
        platform::Method("setDrawsBackground:", &SetDrawsBackground),
        platform::Method("isFlipped", &Flipped),
        platform::Method("dealloc", &Dealloc),
    });

    gTextViewClass = platform::DefineClass<NSTextObject>("NSTextView", gTextClass);
    platform::AddMethods(gTextViewClass, {
        platform::Method("allowsUndo", &AllowsUndo),
        platform::Method("setAllowsUndo:", &SetAllowsUndo),
        platform::Method("breakUndoCoalescing", &BreakUndoCoalescing),
        platform::Method("didChangeText", &DidChangeText),
        platform::Method("isCoalescingUndo", &IsCoalescingUndo),
        platform::Method("acceptsFirstResponder", &AcceptsFirstResponder),
        platform::Method("becomeFirstResponder", &BecomeFirstResponder),
        platform::Method("resignFirstResponder", &ResignFirstResponder),
        platform::Method("keyDown:", &KeyDown),
        platform::Method("mouseDown:", &MouseDown),
        platform::Method("insertText:", &InsertText),
        platform::Method("insertText:replacementRange:", &InsertTextReplacing),
        platform::Method("_undoRedoTextOperation:", &UndoRedoTextOperation),
    });
    AddTextActions(gTextViewClass);
    AddTextDrawing(gTextViewClass);
}

}  // namespace appkit
