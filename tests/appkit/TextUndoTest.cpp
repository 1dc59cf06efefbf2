// Undo of the text view's edits through the window's undo manager: typing coalesced per run,
// deletions on their own, the text and the selection restored by undo, redo and
// undoNestedGroup, the manager's state at each step, its limits and switches, and every
// operation given back after many edits.
#include "TextViewSupport.h"

#include <malloc.h>

#include <vector>

namespace {

// What the undo manager answers at one step.
struct UndoState {
    bool canUndo, canRedo;
    const char *undoName, *redoName;
    NSInteger groupingLevel;
};

class TextUndoTest : public TextViewTest {
public:
    void ExpectState(const UndoState &want) {
        EXPECT_EQ(Msg<BOOL>(um, "canUndo"), want.canUndo);
        EXPECT_EQ(Msg<BOOL>(um, "canRedo"), want.canRedo);
        EXPECT_EQ(Text(Msg<id>(um, "undoActionName")), want.undoName);
        EXPECT_EQ(Text(Msg<id>(um, "redoActionName")), want.redoName);
        EXPECT_EQ(Msg<NSInteger>(um, "groupingLevel"), want.groupingLevel);
    }
};

TEST_F(TextUndoTest, TypedRunUndoesAndRedoesAsOneTypingGroup) {
    ExpectState({false, false, "", "", 0});
    Msg(window, "sendEvent:", KeyEvent(u"h"));
    SCOPED_TRACE("inside the first key's event");
    ExpectState({true, false, "Typing", "", 1});
    TKVRunLoopPassEnded();
    ExpectState({true, false, "Typing", "", 0});
    Type("ello");
    EXPECT_EQ(Content(), "hello");
    ExpectState({true, false, "Typing", "", 0});
    EXPECT_EQ(TKVUndoManagerUndoCount(um), 1u) << "later keys extend the run's operation";
    EXPECT_EQ(Msg<BOOL>(view, "isCoalescingUndo"), YES);
    EXPECT_EQ(UndoTitle(), "Undo Typing");
    EXPECT_EQ(RedoTitle(), "Redo");

    Msg(um, "undo");
    EXPECT_EQ(Content(), "");
    EXPECT_EQ(Selection(), NSMakeRange(0, 0));
    EXPECT_EQ(Msg<BOOL>(view, "isCoalescingUndo"), NO);
    ExpectState({false, true, "", "Typing", 0});
    EXPECT_EQ(UndoTitle(), "Undo");
    EXPECT_EQ(RedoTitle(), "Redo Typing");

    Msg(um, "redo");
    EXPECT_EQ(Content(), "hello");
    EXPECT_EQ(Selection(), NSMakeRange(5, 0)) << "the selection from before the undo";
    ExpectState({true, false, "Typing", "", 0});
    EXPECT_EQ(UndoTitle(), "Undo Typing");

    Type("!");
    EXPECT_EQ(TKVUndoManagerUndoCount(um), 2u) << "typing after an undo or redo starts a new run";
}

TEST_F(TextUndoTest, SelectAllThenDeleteBackwardIsAnUndoableDelete) {
    Type("hello");
    Act("selectAll:");
    Act("deleteBackward:");
    TKVRunLoopPassEnded();
    EXPECT_EQ(Content(), "");
    ExpectState({true, false, "Delete", "", 0});
    EXPECT_EQ(UndoTitle(), "Undo Delete");
    Msg(um, "undo");
    EXPECT_EQ(Content(), "hello");
    EXPECT_EQ(Selection(), NSMakeRange(0, 5)) << "the selection that was deleted is selected again";
    ExpectState({true, true, "Typing", "Delete", 0});
    Msg(um, "undo");
    EXPECT_EQ(Content(), "");
    Msg(um, "redo");
    Msg(um, "redo");
    EXPECT_EQ(Content(), "");
    ExpectState({true, false, "Delete", "", 0});
}

// Which edits one typing run takes in, and which start a group of their own.
TEST_F(TextUndoTest, RunsBreakOnSelectionChangesAndOtherActions) {
    struct Case {
        const char *what;
        std::function<void(TextUndoTest &)> between;
        const char *afterOneUndo;
        NSUInteger groups;
    };
    const Case cases[] = {
        {"nothing: one run", [](TextUndoTest &) {}, "", 1},
        {"a backspace into what the run typed stays in it", [](TextUndoTest &t) { t.Press(u"\x7f"); }, "", 1},
        {"a move ends the run", [](TextUndoTest &t) { t.Act("moveLeft:"); }, "ab", 2},
        {"moving back and forth ends it too",
         [](TextUndoTest &t) {
             t.Act("moveLeft:");
             t.Act("moveRight:");
         },
         "ab", 2},
        {"setting the selection ends it", [](TextUndoTest &t) { Msg(t.view, "setSelectedRange:", NSMakeRange(2, 0)); },
         "ab", 2},
        {"breakUndoCoalescing ends it", [](TextUndoTest &t) { Msg(t.view, "breakUndoCoalescing"); }, "ab", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Msg(um, "removeAllActions");
        Set("", NSMakeRange(0, 0));
        Type("ab");
        c.between(*this);
        Type("c");
        EXPECT_EQ(TKVUndoManagerUndoCount(um), c.groups);
        Msg(um, "undo");
        EXPECT_EQ(Content(), c.afterOneUndo);
    }
    // A backspace that reaches before the run's text is a deletion of its own.
    Msg(um, "removeAllActions");
    Set("xy", NSMakeRange(2, 0));
    Type("a");
    Press(u"\x7f");
    Press(u"\x7f");
    EXPECT_EQ(Content(), "x");
    EXPECT_EQ(Text(Msg<id>(um, "undoActionName")), "Delete");
    Msg(um, "undo");
    EXPECT_EQ(Content(), "xy");
    Msg(um, "undo");
    EXPECT_EQ(Content(), "xy") << "the run's own backspace went with it";
}

TEST_F(TextUndoTest, UndoNestedGroupRestoresTextAndSelection) {
    Set("hello world", NSMakeRange(6, 5));
    Msg(um, "beginUndoGrouping");
    Type("there");
    Act("moveToBeginningOfLine:");
    Act("deleteWordForward:");
    Msg(um, "endUndoGrouping");
    EXPECT_EQ(Content(), " there");
    Msg(um, "setActionName:", Str("Rewrite"));
    EXPECT_EQ(UndoTitle(), "Undo Rewrite");
    Msg(um, "undoNestedGroup");
    EXPECT_EQ(Content(), "hello world");
    EXPECT_EQ(Selection(), NSMakeRange(6, 5));
    EXPECT_EQ(RedoTitle(), "Redo Rewrite");
    Msg(um, "redo");
    EXPECT_EQ(Content(), " there");
    EXPECT_EQ(Selection(), NSMakeRange(0, 0));
}

TEST_F(TextUndoTest, LevelsOfUndoKeepTheNewestGroups) {
    Msg(um, "setLevelsOfUndo:", (NSUInteger)3);
    for (const char *word : {"a", "b", "c", "d", "e"}) {
        Type(word);
        Msg(view, "breakUndoCoalescing");
    }
    EXPECT_EQ(Content(), "abcde");
    EXPECT_EQ(TKVUndoManagerUndoCount(um), 3u);
    for (int i = 0; i < 5; ++i) Msg(um, "undo");
    EXPECT_EQ(Content(), "ab") << "the two oldest groups were dropped";
    EXPECT_EQ(TKVUndoManagerRedoCount(um), 3u);
    EXPECT_EQ(Msg<BOOL>(um, "canUndo"), NO);
    Type("x");
    EXPECT_EQ(TKVUndoManagerRedoCount(um), 0u) << "a new edit clears what could be redone";
}

TEST_F(TextUndoTest, DisabledRegistrationRegistersNothing) {
    Type("ab");
    Msg(view, "breakUndoCoalescing");
    Msg(um, "disableUndoRegistration");
    Type("xyz");
    Act("deleteBackward:");
    EXPECT_EQ(Content(), "abxy");
    EXPECT_EQ(TKVUndoManagerUndoCount(um), 1u);
    EXPECT_EQ(Text(Msg<id>(um, "undoActionName")), "Typing") << "the earlier group keeps its name";
    Msg(um, "enableUndoRegistration");
    Msg(um, "undo");
    EXPECT_EQ(Content(), "xy") << "only the registered edit is undone";
    Set("", NSMakeRange(0, 0));
    Msg(um, "removeAllActions");
    Type("q");
    Msg(um, "disableUndoRegistration");
    Type("r");
    EXPECT_EQ(TKVUndoManagerUndoCount(um), 1u);
    EXPECT_EQ(Text(Msg<id>(um, "undoActionName")), "Typing");
    Msg(um, "enableUndoRegistration");
    Msg(um, "undo");
    EXPECT_EQ(Content(), "r") << "the run's operation covers only what was typed while it registered";

    Msg(view, "setAllowsUndo:", (BOOL)NO);
    Msg(um, "removeAllActions");
    Type("s");
    EXPECT_EQ(Msg<BOOL>(um, "canUndo"), NO) << "a view that does not allow undo registers nothing";
}

TEST_F(TextUndoTest, UndoWithNestedGroupsOpenRaises) {
    Msg(window, "sendEvent:", KeyEvent(u"a"));
    EXPECT_EQ(Msg<NSInteger>(um, "groupingLevel"), 1) << "the event's group";
    Msg(um, "beginUndoGrouping");
    Msg(view, "breakUndoCoalescing");
    Type("b");
    EXPECT_EQ(Msg<NSInteger>(um, "groupingLevel"), 2) << "the pass does not close a group the code left open";
    EXPECT_EQ(RaisedName([&] { Msg(um, "undo"); }), "NSInternalInconsistencyException");
    EXPECT_EQ(RaisedName([&] { Msg(um, "undoNestedGroup"); }), "NSInternalInconsistencyException");
    EXPECT_EQ(RaisedName([&] { Msg(um, "redo"); }), "NSInternalInconsistencyException");
    EXPECT_EQ(Content(), "ab") << "nothing was undone";
    Msg(um, "endUndoGrouping");
    Msg(um, "undo");  // one group open: undo closes it first
    EXPECT_EQ(Content(), "");
    EXPECT_EQ(Msg<NSInteger>(um, "groupingLevel"), 0);
}

// Every manager that opened a group for the event closes it at the end of the pass; one that
// goes away meanwhile is simply gone.
TEST_F(TextUndoTest, TheEndOfThePassClosesEveryEventGroup) {
    id second = NewWindow(NSMakeRect(0, 0, 100, 100));
    id gone = New("NSUndoManager", "init");
    id otherView = New("NSTextView", "initWithFrame:", NSMakeRect(0, 0, 80, 20));
    Msg(Msg<id>(second, "contentView"), "addSubview:", otherView);
    Msg(otherView, "setAllowsUndo:", (BOOL)YES);
    Msg(otherView, "insertText:", Str("x"));
    Msg(window, "sendEvent:", KeyEvent(u"y"));
    TKVUndoManagerPushUndoGroup(gone, "Gone");
    Msg(gone, "beginUndoGrouping");
    Msg(gone, "endUndoGrouping");
    id target = New("NSObject", "init");
    Msg(gone, "registerUndoWithTarget:selector:object:", target, sel_registerName("description"), (id)nil);
    Msg(gone, "release");
    id otherManager = Msg<id>(second, "undoManager");
    EXPECT_EQ(Msg<NSInteger>(otherManager, "groupingLevel"), 1);
    EXPECT_EQ(Msg<NSInteger>(um, "groupingLevel"), 1);
    TKVRunLoopPassEnded();
    EXPECT_EQ(Msg<NSInteger>(otherManager, "groupingLevel"), 0);
    EXPECT_EQ(Msg<NSInteger>(um, "groupingLevel"), 0);
    EXPECT_EQ(TKVUndoManagerUndoCount(otherManager), 1u);
    Msg(otherView, "release");
    Msg(second, "release");
    Msg(target, "release");
}

// The undo manager does not retain the view: a view that goes away takes its actions back.
TEST_F(TextUndoTest, AViewThatGoesAwayLeavesNothingToUndo) {
    id survivor = New("NSTextView", "initWithFrame:", NSMakeRect(0, 30, 80, 20));
    Msg(Msg<id>(window, "contentView"), "addSubview:", survivor);
    Msg(survivor, "setAllowsUndo:", (BOOL)YES);
    Msg(survivor, "insertText:", Str("stays"));
    TKVRunLoopPassEnded();
    Type("goes");
    Msg(view, "removeFromSuperview");
    EXPECT_EQ(TKVUndoManagerUndoCount(um), 1u);
    Msg(um, "undo");
    EXPECT_EQ(Text(Msg<id>(survivor, "string")), "");
    EXPECT_EQ(Msg<BOOL>(um, "canUndo"), NO);
    Msg(survivor, "release");
    view = nil;
}

// A hundred thousand edits, undos and redos: the operations come and go, memory stays flat.
TEST_F(TextUndoTest, ManyEditsAndUndosGiveEverythingBack) {
    long totalAfterFirstRound = 0;  // the first round also makes what lives for the process
    size_t inUseAfterWarmUp = 0;
    constexpr int kRounds = 100000;
    for (int i = 0; i < kRounds; ++i) {
        ScopedPool pool;
        Msg(view, "insertText:", Str("abc"));
        TKVRunLoopPassEnded();
        Act("moveLeft:");
        Act("deleteBackward:");
        TKVRunLoopPassEnded();
        Msg(um, "undo");
        Msg(um, "redo");
        Msg(um, "undo");
        Msg(um, "undo");
        if (i == 0) totalAfterFirstRound = TKVLiveObjectTotal();
        if (i == kRounds / 10) inUseAfterWarmUp = mallinfo2().uordblks;
    }
    EXPECT_EQ(Content(), "");
    EXPECT_LE(TKVLiveObjectCount("NSUndoTextOperation"), 2) << "what can be redone, no more";
    EXPECT_EQ(TKVLiveObjectTotal(), totalAfterFirstRound);
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LE(mallinfo2().uordblks, inUseAfterWarmUp + 64 * 1024) << "memory is flat from 10,000 to 100,000 rounds";
#else
    (void)inUseAfterWarmUp;
#endif
}

}  // namespace
