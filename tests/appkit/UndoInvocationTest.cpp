// Invocation-based undo: the message sent to the undo manager after prepareWithInvocationTarget:
// is recorded with its arguments and sent to the target when undone.
#include "AppKitTestSupport.h"

namespace {

// A movable marker whose every move registers the opposite move, as a Cocoa document would.
struct Marker {
    static inline NSPoint position{};
    static inline id manager = nil;
    static inline std::vector<std::string> names;
    static void MoveBy(id self, SEL, NSPoint delta, id name) {
        position.x += delta.x;
        position.y += delta.y;
        names.push_back(Text(name));
        id prepared = Msg<id>(manager, "prepareWithInvocationTarget:", self);
        Msg(prepared, "moveBy:name:", NSMakePoint(-delta.x, -delta.y), name);
    }
    static Class Cls() {
        static Class cls = [] {
            Class c = objc_allocateClassPair(objc_getClass("NSObject"), "UndoMarker", 0);
            objc::AddMethod(c, "moveBy:name:", &MoveBy);
            objc_registerClassPair(c);
            return c;
        }();
        return cls;
    }
};

class UndoInvocationTest : public AppKitTest {
protected:
    void SetUp() override {
        AppKitTest::SetUp();
        um = New("NSUndoManager", "init");
        marker = Msg<id>(Msg<id>(Marker::Cls(), "alloc"), "init");
        Marker::manager = um;
        Marker::position = NSPoint{};
        Marker::names.clear();
    }
    void TearDown() override {
        Msg(um, "release");
        Msg(marker, "release");
        AppKitTest::TearDown();
    }
    void Move(float dx, float dy, id name) { Msg(marker, "moveBy:name:", NSMakePoint(dx, dy), name); }
    id um = nil;
    id marker = nil;
};

TEST_F(UndoInvocationTest, UndoAndRedoSendTheRecordedMessageWithItsArguments) {
    Msg(um, "setGroupsByEvent:", (BOOL)NO);
    id name = New("NSMutableString", "initWithString:", Str("step"));
    Msg(um, "beginUndoGrouping");
    Move(3, 4, name);
    Msg(um, "endUndoGrouping");
    Msg(name, "release");
    EXPECT_EQ(Msg<NSUInteger>(name, "retainCount"), 1u) << "the recorded invocation keeps its object argument";
    EXPECT_TRUE(Msg<BOOL>(um, "canUndo"));

    struct Step {
        const char *action;
        NSPoint position;
        bool canUndo, canRedo;
    };
    const Step steps[] = {
        {"undo", {0, 0}, false, true},
        {"redo", {3, 4}, true, false},
        {"undo", {0, 0}, false, true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.action);
        Msg(um, s.action);
        EXPECT_EQ(Marker::position, s.position);
        EXPECT_EQ(Msg<BOOL>(um, "canUndo"), s.canUndo);
        EXPECT_EQ(Msg<BOOL>(um, "canRedo"), s.canRedo);
    }
    EXPECT_EQ(Marker::names, (std::vector<std::string>{"step", "step", "step", "step"}));
}

TEST_F(UndoInvocationTest, RegistrationFollowsTheManagersRules) {
    Msg(um, "disableUndoRegistration");
    Move(1, 1, Str("off"));
    Msg(um, "enableUndoRegistration");
    Msg(um, "beginUndoGrouping");
    Msg(um, "endUndoGrouping");
    EXPECT_FALSE(Msg<BOOL>(um, "canUndo")) << "nothing is recorded while registration is disabled";

    Msg(um, "setGroupsByEvent:", (BOOL)NO);
    EXPECT_EQ(RaisedName([&] { Move(1, 1, Str("no group")); }), "NSInternalInconsistencyException");

    Msg(um, "setGroupsByEvent:", (BOOL)YES);
    Move(2, 0, Str("event"));
    EXPECT_EQ(Msg<NSInteger>(um, "groupingLevel"), 1) << "the event's group opens for it";
    TKVUndoManagerEndEvent(um);
    Msg(um, "undo");
    EXPECT_EQ(Marker::position, NSMakePoint(2, 2)) << "only the move in the event's group is undone";

    EXPECT_EQ(RaisedName([&] { Msg(um, "moveBy:name:", NSMakePoint(1, 1), Str("unprepared")); }),
              "NSInvalidArgumentException")
        << "without prepareWithInvocationTarget: the manager does not recognize the message";
}

}  // namespace
