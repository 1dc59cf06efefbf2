// NSUndoManagerTKV: grouping, registration, undo and redo, action names and menu titles.
#include "ClassesFixture.h"
#include "bridge/WrapperFactory.h"

namespace classes_test {
namespace {

class UndoManagerTest : public ClassesTest {
  protected:
    void SetUp() override {
        ClassesTest::SetUp();
        undoManager_ = NewToolkitObject("NSUndoManager");
        wrapper_ = Value::AdoptObject(tkv::WrapKnown<"NSUndoManagerTKV">(undoManager_));
        Msg(undoManager_, "release");  // the wrapper's retain is the only one left
    }
    void TearDown() override {
        wrapper_ = Value();
        ClassesTest::TearDown();
    }
    std::string Text(const char *method, std::vector<Value> args = {}) {
        Value v = host_.Call(wrapper_, method, std::move(args));
        return v.IsNil() ? "<nil>" : host::Text(v.AsString());
    }
    bool Flag(const char *method) { return host_.Call(wrapper_, method).AsBoolean(); }

    id undoManager_ = nil;
    Value wrapper_;
};

TEST_F(UndoManagerTest, GroupingLevelFollowsBeginAndEnd) {
    host_.Call(wrapper_, "beginUndoGrouping");
    host_.Call(wrapper_, "beginUndoGrouping");
    EXPECT_EQ(host_.Call(wrapper_, "groupingLevel").AsInteger(), 2);
    host_.Call(wrapper_, "endUndoGrouping");
    EXPECT_EQ(host_.Call(wrapper_, "groupingLevel").AsInteger(), 1);
    host_.Call(wrapper_, "endUndoGrouping");
    EXPECT_EQ(Msg<NSInteger>(undoManager_, "groupingLevel"), 0);
}

TEST_F(UndoManagerTest, UnbalancedEndRaisesNSExceptionTKV) {
    try {
        host_.Call(wrapper_, "endUndoGrouping");
        ADD_FAILURE() << "no exception";
    } catch (const host::ScriptException &e) {
        EXPECT_EQ(e.ClassName(), "NSExceptionTKV");
        EXPECT_EQ(e.Message().rfind("A Cocoa NSInternalInconsistencyException was not handled: ", 0), 0u)
            << e.Message();
    }
    EXPECT_EQ(host_.Call(wrapper_, "groupingLevel").AsInteger(), 0);
}

TEST_F(UndoManagerTest, RegistrationCanBeDisabledAndEnabled) {
    EXPECT_TRUE(Flag("isUndoRegistrationEnabled"));
    host_.Call(wrapper_, "disableUndoRegistration");
    EXPECT_FALSE(Flag("isUndoRegistrationEnabled"));
    EXPECT_FALSE(Msg<BOOL>(undoManager_, "isUndoRegistrationEnabled"));
    host_.Call(wrapper_, "enableUndoRegistration");
    EXPECT_TRUE(Flag("isUndoRegistrationEnabled"));
}

TEST_F(UndoManagerTest, ComputedPropertiesReadAndAssignTheToolkitSettings) {
    for (bool groups : {false, true}) {
        host_.Set(wrapper_, "groupsByEvent", Value::Boolean(groups));
        EXPECT_EQ(Msg<BOOL>(undoManager_, "groupsByEvent"), groups ? YES : NO);
        EXPECT_EQ(host_.Get(wrapper_, "groupsByEvent").AsBoolean(), groups);
    }
    for (int32_t levels : {5, 0}) {
        host_.Set(wrapper_, "levelsOfUndo", Value::Integer(levels));
        EXPECT_EQ(Msg<NSUInteger>(undoManager_, "levelsOfUndo"), NSUInteger(levels));
        EXPECT_EQ(host_.Get(wrapper_, "levelsOfUndo").AsInteger(), levels);
    }
}

TEST_F(UndoManagerTest, UndoAndRedoMoveNamedGroupsBetweenTheStacks) {
    TKVUndoManagerPushUndoGroup(undoManager_, "Typing");
    EXPECT_TRUE(Flag("canUndo"));
    EXPECT_FALSE(Flag("canRedo"));
    EXPECT_EQ(Text("undoActionName"), "Typing");
    EXPECT_EQ(Text("undoMenuItemTitle"), "Undo Typing");

    host_.Call(wrapper_, "undo");
    EXPECT_EQ(TKVUndoManagerUndoCount(undoManager_), 0u);
    EXPECT_TRUE(Flag("canRedo"));
    EXPECT_EQ(Text("redoActionName"), "Typing");
    EXPECT_EQ(Text("redoMenuItemTitle"), "Redo Typing");
    EXPECT_FALSE(Flag("isUndoing"));
    EXPECT_FALSE(Flag("isRedoing"));

    host_.Call(wrapper_, "redo");
    EXPECT_EQ(TKVUndoManagerUndoCount(undoManager_), 1u);
    EXPECT_EQ(TKVUndoManagerRedoCount(undoManager_), 0u);

    host_.Call(wrapper_, "removeAllActions");
    EXPECT_FALSE(Flag("canUndo"));
    EXPECT_FALSE(Flag("canRedo"));
}

TEST_F(UndoManagerTest, UndoNestedGroupUndoesTheTopGroupAndRefusesWhileOneIsOpen) {
    TKVUndoManagerPushUndoGroup(undoManager_, "Paste");
    host_.Call(wrapper_, "undoNestedGroup");
    EXPECT_EQ(TKVUndoManagerUndoCount(undoManager_), 0u);
    EXPECT_EQ(TKVUndoManagerRedoCount(undoManager_), 1u);

    host_.Call(wrapper_, "beginUndoGrouping");
    EXPECT_THROW(host_.Call(wrapper_, "undoNestedGroup"), host::ScriptException);
    EXPECT_EQ(TKVUndoManagerRedoCount(undoManager_), 1u);
}

TEST_F(UndoManagerTest, ActionNameAndMenuTitlesPassStringsBothWays) {
    TKVUndoManagerPushUndoGroup(undoManager_, "Typing");
    host_.Call(wrapper_, "setActionName", {host::String("Cut \xE2\x9C\x82")});
    EXPECT_EQ(Text("undoActionName"), "Cut \xE2\x9C\x82");
    EXPECT_EQ(Text("undoMenuTitleForUndoActionName", {host::String("Paste")}), "Undo Paste");
    EXPECT_EQ(Text("redoMenuTitleForUndoActionName", {host::String("Paste")}), "Redo Paste");
    EXPECT_EQ(Text("redoActionName"), "<nil>");  // empty gives nil
}

// The toolkit takes no nil action name; the script's empty one (the nil host string) clears it.
TEST_F(UndoManagerTest, NilActionNameReachesTheToolkitAsTheEmptyName) {
    TraceScope trace;
    host_.Call(wrapper_, "setActionName", {Value()});
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"-[NSUndoManager setActionName:] @\"\""});
}

TEST_F(UndoManagerTest, SameUndoManagerKeepsOneWrapperAndIsReleasedWithIt) {
    Value again = Value::AdoptObject(tkv::WrapKnown<"NSUndoManagerTKV">(undoManager_));
    EXPECT_EQ(again.AsObject(), wrapper_.AsObject());
    EXPECT_EQ(MappedWrapper(undoManager_), wrapper_.AsObject());
    again = Value();
    long before = TKVLiveObjectCount("NSUndoManager");
    wrapper_ = Value();
    EXPECT_EQ(TKVLiveObjectCount("NSUndoManager"), before - 1);
}

TEST_F(UndoManagerTest, EmptyWrapperDoesNothing) {
    Value empty = host_.New("NSUndoManagerTKV");
    ExpectEveryMethodAnswersZero(empty);
    TraceScope trace;
    empty = Value();
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace classes_test
