// NSUndoManager: grouping and its errors, registration switched off and on, undo and redo
// through real registered invocations, action names and menu titles, stack limits.
#include "AppKitTestSupport.h"

#include <vector>

namespace {

// A document that records every value it is told to restore and, like a Cocoa document,
// registers the inverse so that undo and redo alternate.
struct Recorder {
    static inline std::vector<std::string> restored;
    static inline id manager = nil;
    static inline id current = nil;
    static void Restore(objc_object *self, SEL cmd, id value) {
        restored.push_back(Text(value));
        Msg(manager, "registerUndoWithTarget:selector:object:", (id)self, cmd, current);
        current = value;
    }
    static Class Cls() {
        static Class cls = [] {
            Class c = objc_allocateClassPair(objc_getClass("NSObject"), "TKVTestRecorder", 0);
            objc::AddMethod(c, "restore:", &Restore);
            objc_registerClassPair(c);
            return c;
        }();
        return cls;
    }
};

class UndoManagerTest : public AppKitTest {
protected:
    void SetUp() override {
        AppKitTest::SetUp();
        Recorder::Cls();
        um = New("NSUndoManager", "init");
        Recorder::restored.clear();
        Recorder::manager = um;
        Recorder::current = nil;
    }
    void TearDown() override {
        Msg(um, "release");
        AppKitTest::TearDown();
    }
    // The document changes from `from` to `to`, registering the way back.
    void Change(id target, const char *from, const char *to) {
        Msg(um, "registerUndoWithTarget:selector:object:", target, sel_registerName("restore:"), Str(from));
        Recorder::current = Str(to);
    }
    id um = nil;
};

TEST_F(UndoManagerTest, GroupingNestsAndUnbalancedEndsRaise) {
    EXPECT_EQ(Msg<NSInteger>(um, "groupingLevel"), 0);
    EXPECT_EQ(RaisedName([&] { Msg(um, "endUndoGrouping"); }), "NSInternalInconsistencyException");
    Msg(um, "beginUndoGrouping");
    Msg(um, "beginUndoGrouping");
    EXPECT_EQ(Msg<NSInteger>(um, "groupingLevel"), 2);
    EXPECT_EQ(RaisedName([&] { Msg(um, "undo"); }), "NSInternalInconsistencyException")
        << "undo with a nested group still open";
    EXPECT_EQ(RaisedName([&] { Msg(um, "undoNestedGroup"); }), "NSInternalInconsistencyException");
    Msg(um, "endUndoGrouping");
    Msg(um, "endUndoGrouping");
    EXPECT_EQ(Msg<NSInteger>(um, "groupingLevel"), 0);
    EXPECT_EQ(Msg<BOOL>(um, "canUndo"), NO) << "empty groups are dropped";
    EXPECT_EQ(RaisedName([&] { Msg(um, "endUndoGrouping"); }), "NSInternalInconsistencyException");
}

TEST_F(UndoManagerTest, RegistrationSwitchesNestAndUnbalancedEnableRaises) {
    Owned doc(New("TKVTestRecorder", "init"));
    EXPECT_EQ(Msg<BOOL>(um, "isUndoRegistrationEnabled"), YES);
    EXPECT_EQ(RaisedName([&] { Msg(um, "enableUndoRegistration"); }), "NSInternalInconsistencyException");
    Msg(um, "disableUndoRegistration");
    Msg(um, "disableUndoRegistration");
    Msg(um, "enableUndoRegistration");
    EXPECT_EQ(Msg<BOOL>(um, "isUndoRegistrationEnabled"), NO) << "still disabled once";
    Change(doc, "a", "b");
    EXPECT_EQ(Msg<BOOL>(um, "canUndo"), NO) << "nothing registered while disabled";
    Msg(um, "enableUndoRegistration");
    EXPECT_EQ(Msg<BOOL>(um, "isUndoRegistrationEnabled"), YES);

    Msg(um, "disableUndoRegistration");
    Msg(um, "removeAllActions");
    EXPECT_EQ(Msg<BOOL>(um, "isUndoRegistrationEnabled"), YES) << "removeAllActions re-enables";
}

TEST_F(UndoManagerTest, UndoAndRedoReplayRegisteredInvocationsInReverse) {
    Owned doc(New("TKVTestRecorder", "init"));
    Msg(um, "beginUndoGrouping");
    Change(doc, "v0", "v1");
    Change(doc, "v1", "v2");
    Msg(um, "endUndoGrouping");
    Msg(um, "setActionName:", Str("Typing"));
    EXPECT_EQ(Msg<BOOL>(um, "canUndo"), YES);
    EXPECT_EQ(Msg<BOOL>(um, "canRedo"), NO);

    Msg(um, "undo");
    EXPECT_EQ(Recorder::restored, (std::vector<std::string>{"v1", "v0"})) << "last registered first";
    EXPECT_EQ(Msg<BOOL>(um, "canUndo"), NO);
    EXPECT_EQ(Msg<BOOL>(um, "canRedo"), YES);
    EXPECT_EQ(Text(Msg<id>(um, "redoActionName")), "Typing") << "the redo group keeps the name";
    EXPECT_EQ(Msg<BOOL>(um, "isUndoing"), NO);

    Recorder::restored.clear();
    Msg(um, "redo");
    EXPECT_EQ(Recorder::restored, (std::vector<std::string>{"v1", "v2"}));
    EXPECT_EQ(Msg<BOOL>(um, "canUndo"), YES);
    EXPECT_EQ(Text(Msg<id>(um, "undoActionName")), "Typing");

    // A new change clears what could be redone.
    Msg(um, "undo");
    EXPECT_EQ(Msg<BOOL>(um, "canRedo"), YES);
    Msg(um, "beginUndoGrouping");
    Change(doc, "x", "y");
    Msg(um, "endUndoGrouping");
    EXPECT_EQ(Msg<BOOL>(um, "canRedo"), NO);
}

TEST_F(UndoManagerTest, GroupsByEventOpensAGroupThatUndoCloses) {
    Owned doc(New("TKVTestRecorder", "init"));
    Change(doc, "a", "b");
    EXPECT_EQ(Msg<NSInteger>(um, "groupingLevel"), 1) << "the event's group";
    EXPECT_EQ(Msg<BOOL>(um, "canUndo"), YES);
    Msg(um, "undo");
    EXPECT_EQ(Msg<NSInteger>(um, "groupingLevel"), 0);
    EXPECT_EQ(Recorder::restored, (std::vector<std::string>{"a"}));

    Change(doc, "c", "d");
    TKVUndoManagerEndEvent(um);
    EXPECT_EQ(Msg<NSInteger>(um, "groupingLevel"), 0);
    EXPECT_EQ(TKVUndoManagerUndoCount(um), 1u);

    Msg(um, "setGroupsByEvent:", (BOOL)NO);
    EXPECT_EQ(Msg<BOOL>(um, "groupsByEvent"), NO);
    EXPECT_EQ(RaisedName([&] { Change(doc, "e", "f"); }), "NSInternalInconsistencyException")
        << "registering outside any group";
}

TEST_F(UndoManagerTest, RegisteredObjectsAreRetainedAndTargetsAreNot) {
    Owned doc(New("TKVTestRecorder", "init"));
    Owned value(New("NSMenu", "initWithTitle:", Str("value")));
    const unsigned long docCount = TKVRetainCount(doc), valueCount = TKVRetainCount(value);
    Msg(um, "beginUndoGrouping");
    Msg(um, "registerUndoWithTarget:selector:object:", doc, sel_registerName("restore:"), value);
    Msg(um, "endUndoGrouping");
    EXPECT_EQ(TKVRetainCount(doc), docCount);
    EXPECT_EQ(TKVRetainCount(value), valueCount + 1);
    Msg(um, "removeAllActions");
    EXPECT_EQ(TKVRetainCount(value), valueCount);
    EXPECT_EQ(Msg<BOOL>(um, "canUndo"), NO);
}

TEST_F(UndoManagerTest, MenuTitlesNameTheAction) {
    struct Case {
        const char *name;
        const char *undoTitle;
        const char *redoTitle;
    };
    const Case cases[] = {
        {nullptr, "Undo", "Redo"},
        {"", "Undo", "Redo"},
        {"Typing", "Undo Typing", "Redo Typing"},
        {"Move \xC3\x89l\xC3\xA9ments", "Undo Move \xC3\x89l\xC3\xA9ments", "Redo Move \xC3\x89l\xC3\xA9ments"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.undoTitle);
        id name = c.name ? Str(c.name) : nil;
        EXPECT_EQ(Text(Msg<id>(um, "undoMenuTitleForUndoActionName:", name)), c.undoTitle);
        EXPECT_EQ(Text(Msg<id>(um, "redoMenuTitleForUndoActionName:", name)), c.redoTitle);
        Msg(um, "removeAllActions");
        TKVUndoManagerPushUndoGroup(um, c.name);
        TKVUndoManagerPushRedoGroup(um, c.name);
        EXPECT_EQ(Text(Msg<id>(um, "undoMenuItemTitle")), c.undoTitle);
        EXPECT_EQ(Text(Msg<id>(um, "redoMenuItemTitle")), c.redoTitle);
    }
    Msg(um, "removeAllActions");
    EXPECT_EQ(Text(Msg<id>(um, "undoMenuItemTitle")), "Undo") << "nothing to undo";
    EXPECT_EQ(Text(Msg<id>(um, "undoActionName")), "");
}

TEST_F(UndoManagerTest, NamedGroupsMoveBetweenTheStacks) {
    TKVUndoManagerPushUndoGroup(um, "First");
    TKVUndoManagerPushUndoGroup(um, "Second");
    EXPECT_EQ(Text(Msg<id>(um, "undoActionName")), "Second");
    Msg(um, "undo");
    EXPECT_EQ(Text(Msg<id>(um, "undoActionName")), "First");
    EXPECT_EQ(Text(Msg<id>(um, "redoActionName")), "Second");
    Msg(um, "undo");
    EXPECT_EQ(Msg<BOOL>(um, "canUndo"), NO);
    EXPECT_EQ(TKVUndoManagerRedoCount(um), 2u);
    Msg(um, "redo");
    EXPECT_EQ(Text(Msg<id>(um, "undoActionName")), "First");
    EXPECT_EQ(Text(Msg<id>(um, "redoActionName")), "Second");
    Msg(um, "setActionName:", Str("Renamed"));
    EXPECT_EQ(Text(Msg<id>(um, "undoMenuItemTitle")), "Undo Renamed");
}

TEST_F(UndoManagerTest, LevelsOfUndoDropTheOldestGroups) {
    EXPECT_EQ(Msg<NSUInteger>(um, "levelsOfUndo"), 0u) << "unlimited by default";
    for (const char *name : {"1", "2", "3", "4"}) TKVUndoManagerPushUndoGroup(um, name);
    Msg(um, "setLevelsOfUndo:", (NSUInteger)2);
    EXPECT_EQ(Msg<NSUInteger>(um, "levelsOfUndo"), 2u);
    EXPECT_EQ(TKVUndoManagerUndoCount(um), 2u);
    Msg(um, "undo");
    Msg(um, "undo");
    Msg(um, "undo");  // nothing left: does nothing
    EXPECT_EQ(Text(Msg<id>(um, "redoActionName")), "3") << "1 and 2 were dropped";
    EXPECT_EQ(Msg<BOOL>(um, "canUndo"), NO);
}

}  // namespace
