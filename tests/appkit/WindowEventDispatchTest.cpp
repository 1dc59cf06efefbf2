// -[NSWindow sendEvent:] through the application's queue: which view each kind of event
// reaches, first responder changes on a click, the view that took the mouse-down, the responder
// chain above a view that passes an event on, and clicks in a window that is not key.
#include "EventLoopSupport.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// One window (content 300 x 200 at (100, 100), a 22-point title bar above it) holding:
//   content  the content view
//   left     (10, 10, 100, 100), accepts first responder
//     inner  (60, 60, 30, 30) inside left
//   right    (150, 10, 100, 100)
//   top      (200, 50, 80, 80), added after right and so in front of it where they overlap
//   ghost    (0, 150, 300, 50), hidden
class WindowEventDispatchTest : public EventLoopTest {
protected:
    void SetUp() override {
        EventLoopTest::SetUp();
        window_ = NewSpyWindow("win", NSMakeRect(100, 100, 300, 200));
        content_ = NewSpyView("content", NSMakeRect(0, 0, 300, 200));
        Msg(window_, "setContentView:", content_);
        left_ = Add(content_, "left", NSMakeRect(10, 10, 100, 100));
        inner_ = Add(left_, "inner", NSMakeRect(60, 60, 30, 30));
        right_ = Add(content_, "right", NSMakeRect(150, 10, 100, 100));
        top_ = Add(content_, "top", NSMakeRect(200, 50, 80, 80));
        ghost_ = Add(content_, "ghost", NSMakeRect(0, 150, 300, 50));
        Msg(ghost_, "setHidden:", (BOOL)YES);
        SpyLog::Get().acceptFirstResponder.insert(left_);
        Msg(window_, "makeKeyAndOrderFront:", (id)nil);
    }
    void TearDown() override {
        for (id view : {inner_, left_, right_, top_, ghost_, content_}) Msg(view, "release");
        Msg(window_, "release");
        EventLoopTest::TearDown();
    }
    static id Add(id parent, const char *name, NSRect frame) {
        id view = NewSpyView(name, frame);
        Msg(parent, "addSubview:", view);
        return view;
    }
    void Click(NSPoint at, NSEventType down = NSLeftMouseDown, NSEventType up = NSLeftMouseUp) {
        Post(MouseEvent(down, window_, at));
        Post(MouseEvent(up, window_, at));
    }
    std::string FirstResponder() { return SpyLog::Get().Name(Msg<id>(window_, "firstResponder")); }

    id window_ = nil, content_ = nil, left_ = nil, inner_ = nil, right_ = nil, top_ = nil, ghost_ = nil;
};

TEST_F(WindowEventDispatchTest, AMouseDownGoesToTheFrontmostVisibleViewUnderThePointer) {
    struct Case {
        const char *where;
        NSPoint at;
        std::vector<std::string> expected;
    } cases[] = {
        {"in left only", {50, 50}, {"left mouseDown:", "left mouseUp:"}},
        {"in inner, inside left", {80, 80}, {"inner mouseDown:", "inner mouseUp:"}},
        {"in right only", {160, 20}, {"right mouseDown:", "right mouseUp:"}},
        {"where top covers right", {220, 60}, {"top mouseDown:", "top mouseUp:"}},
        {"under the hidden view", {290, 190}, {"content mouseDown:", "content mouseUp:"}},
        {"on left's bottom edge (outside)", {50, 10}, {"content mouseDown:", "content mouseUp:"}},
        {"on left's top edge (inside)", {50, 110}, {"left mouseDown:", "left mouseUp:"}},
        {"on the title bar", {150, 210}, {}},
        {"off the window", {400, 50}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        Lines().clear();
        Click(c.at);
        EXPECT_EQ(TKVApplicationDispatchQueuedEvents(), 2u);
        EXPECT_EQ(Lines(), c.expected);
    }
    // The other buttons are sent as their own messages.
    Lines().clear();
    Click({160, 20}, NSRightMouseDown, NSRightMouseUp);
    Click({160, 20}, NSOtherMouseDown, NSOtherMouseUp);
    TKVApplicationDispatchQueuedEvents();
    EXPECT_THAT(Lines(), ElementsAre("right rightMouseDown:", "right rightMouseUp:", "right otherMouseDown:",
                                     "right otherMouseUp:"));
}

TEST_F(WindowEventDispatchTest, HitTestingInAFlippedViewCountsItsTopEdgeIn) {
    // A flipped view over the whole content, holding a child 10 points from its top: in window
    // coordinates the child covers y 140...190, its top edge (y 190) in and its bottom edge
    // (y 140) out.
    id flipped = Msg<id>(Msg<id>(FlippedSpyViewClass(), "alloc"), "initWithFrame:", NSMakeRect(0, 0, 300, 200));
    SpyLog::Get().names[flipped] = "flipped";
    Msg(content_, "addSubview:", flipped);
    id child = NewSpyView("child", NSMakeRect(10, 10, 50, 50));
    Msg(flipped, "addSubview:", child);
    struct Case {
        NSPoint at;
        const char *expected;
    } cases[] = {
        {{20, 180}, "child mouseDown:"},  {{20, 190}, "child mouseDown:"},   {{20, 140}, "flipped mouseDown:"},
        {{20, 141}, "child mouseDown:"},  {{60, 160}, "flipped mouseDown:"}, {{59, 160}, "child mouseDown:"},
        {{20, 50}, "flipped mouseDown:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.at);
        Lines().clear();
        Post(MouseEvent(NSLeftMouseDown, window_, c.at));
        TKVApplicationDispatchQueuedEvents();
        EXPECT_THAT(Lines(), ElementsAre(c.expected));
        // hitTest: itself, asked in the superview's coordinates, answers the same view.
        NSPoint inContent = Msg<NSPoint>(content_, "convertPoint:fromView:", c.at, (id)nil);
        EXPECT_EQ(SpyLog::Get().Name(Msg<id>(flipped, "hitTest:", inContent)) + " mouseDown:", c.expected);
    }
    Post(MouseEvent(NSLeftMouseUp, window_, {20, 50}));
    TKVApplicationDispatchQueuedEvents();
    Msg(child, "release");
    Msg(flipped, "release");
}

TEST_F(WindowEventDispatchTest, ALeftClickMakesTheViewFirstResponderOnlyWhenItAccepts) {
    struct Case {
        const char *what;
        NSPoint at;
        NSEventType down, up;
        const char *firstResponder;
    } cases[] = {
        {"a left click on a view that accepts", {50, 50}, NSLeftMouseDown, NSLeftMouseUp, "left"},
        {"a left click on one that does not", {160, 20}, NSLeftMouseDown, NSLeftMouseUp, "left"},
        {"a click on the title bar", {150, 210}, NSLeftMouseDown, NSLeftMouseUp, "left"},
    };
    EXPECT_EQ(FirstResponder(), "win");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Click(c.at, c.down, c.up);
        TKVApplicationDispatchQueuedEvents();
        EXPECT_EQ(FirstResponder(), c.firstResponder);
    }
    // A right click does not take the keyboard focus, even on a view that would accept it.
    Msg<BOOL>(window_, "makeFirstResponder:", (id)nil);
    Click({50, 50}, NSRightMouseDown, NSRightMouseUp);
    TKVApplicationDispatchQueuedEvents();
    EXPECT_EQ(FirstResponder(), "win");
    // The view is first responder before its mouseDown: arrives.
    std::string during;
    SpyLog::Get().during = [&](id, id) {
        if (during.empty()) during = FirstResponder();
    };
    Click({50, 50});
    TKVApplicationDispatchQueuedEvents();
    EXPECT_EQ(during, "left");
}

TEST_F(WindowEventDispatchTest, DragsAndTheMouseUpGoToTheViewThatTookTheDownWhereverThePointerGoes) {
    Post(MouseEvent(NSLeftMouseDown, window_, {50, 50}));
    Post(MouseEvent(NSLeftMouseDragged, window_, {160, 20}));
    Post(MouseEvent(NSLeftMouseDragged, window_, {400, 400}));
    Post(MouseEvent(NSLeftMouseUp, window_, {290, 190}));
    // With no view holding a down, a drag goes to the view under the pointer.
    Post(MouseEvent(NSLeftMouseDragged, window_, {160, 20}));
    Post(MouseEvent(NSRightMouseDown, window_, {220, 60}));
    Post(MouseEvent(NSRightMouseDragged, window_, {50, 50}));
    Post(MouseEvent(NSRightMouseUp, window_, {50, 50}));
    EXPECT_EQ(TKVApplicationDispatchQueuedEvents(), 8u);
    EXPECT_THAT(Lines(), ElementsAre("left mouseDown:", "left mouseDragged:", "left mouseDragged:", "left mouseUp:",
                                     "right mouseDragged:", "top rightMouseDown:", "top rightMouseDragged:",
                                     "top rightMouseUp:"));
}

TEST_F(WindowEventDispatchTest, AViewThatTookTheDownAndLeftGetsNothingMore) {
    // Taken out of the window between the down and the up, and then destroyed: the rest go to
    // the view now under the pointer, and nothing is sent to the dead view.
    Post(MouseEvent(NSLeftMouseDown, window_, {80, 80}));
    TKVApplicationDispatchQueuedEvents();
    Msg(inner_, "removeFromSuperview");
    Post(MouseEvent(NSLeftMouseDragged, window_, {80, 80}));
    TKVApplicationDispatchQueuedEvents();
    Post(MouseEvent(NSLeftMouseDown, window_, {160, 20}));
    TKVApplicationDispatchQueuedEvents();
    Msg(right_, "removeFromSuperview");
    Msg(right_, "release");
    right_ = NewSpyView("unused", NSMakeRect(0, 0, 1, 1));
    Post(MouseEvent(NSLeftMouseUp, window_, {160, 20}));
    TKVApplicationDispatchQueuedEvents();
    EXPECT_THAT(Lines(), ElementsAre("inner mouseDown:", "left mouseDragged:", "right mouseDown:", "content mouseUp:"));
}

TEST_F(WindowEventDispatchTest, AnEventAViewPassesOnGoesUpTheChainToTheWindow) {
    SpyLog::Get().passOn = {inner_, left_, content_};
    ASSERT_EQ(Msg<BOOL>(window_, "makeFirstResponder:", left_), YES);
    Click({80, 80});  // inner does not accept the role: left keeps it
    Post(KeyEvent(NSKeyDown, window_, "a", 0));
    TKVApplicationDispatchQueuedEvents();
    EXPECT_THAT(Lines(), ElementsAre("inner mouseDown:", "left mouseDown:", "content mouseDown:", "win mouseDown:",
                                     "inner mouseUp:", "left mouseUp:", "content mouseUp:", "win mouseUp:",
                                     "left keyDown:", "content keyDown:", "win keyDown:"));
}

TEST_F(WindowEventDispatchTest, KeysGoToTheFirstResponderAndFollowMakeFirstResponder) {
    Post(KeyEvent(NSKeyDown, window_, "a", 0));
    TKVApplicationDispatchQueuedEvents();
    ASSERT_EQ(Msg<BOOL>(window_, "makeFirstResponder:", left_), YES);
    Post(KeyEvent(NSKeyDown, window_, "b", 11));
    Post(KeyEvent(NSKeyUp, window_, "b", 11));
    Post(KeyEvent(NSFlagsChanged, window_, "", 56, NSShiftKeyMask));
    SpyLog::Get().acceptFirstResponder.insert(right_);
    Post(KeyEvent(NSKeyDown, window_, "c", 8));
    SpyLog::Get().during = [&](id receiver, id event) {
        // The key that arrives at left moves the focus on: the next key arrives at right.
        if (receiver == left_ && Msg<NSEventType>(event, "type") == NSFlagsChanged)
            Msg<BOOL>(window_, "makeFirstResponder:", right_);
    };
    TKVApplicationDispatchQueuedEvents();
    EXPECT_THAT(Lines(), ElementsAre("win keyDown:", "left keyDown:", "left keyUp:", "left flagsChanged:",
                                     "right keyDown:"));
}

TEST_F(WindowEventDispatchTest, KeyEventsGoToTheKeyWindowWhicheverWindowTheyName) {
    id other = NewSpyWindow("other", NSMakeRect(500, 100, 100, 100));
    Post(KeyEvent(NSKeyDown, other, "a", 0));  // win is key
    TKVApplicationDispatchQueuedEvents();
    Msg(other, "makeKeyAndOrderFront:", (id)nil);
    Post(KeyEvent(NSKeyDown, window_, "b", 11));
    Post(ScrollEvent(window_, {50, 50}, 0, 1));  // pointer events go to their own window
    TKVApplicationDispatchQueuedEvents();
    EXPECT_THAT(Lines(), ElementsAre("win keyDown:", "other keyDown:", "left scrollWheel:"));
    Msg(other, "release");
}

TEST_F(WindowEventDispatchTest, ScrollsGoToTheViewUnderThePointerAndMovesToTheFirstResponderWhenAccepted) {
    Msg<BOOL>(window_, "makeFirstResponder:", left_);
    Post(ScrollEvent(window_, {220, 60}, 0, -3));
    Post(ScrollEvent(window_, {150, 210}, 0, 1));  // on the title bar: no view
    Post(MouseEvent(NSMouseMoved, window_, {220, 60}));
    TKVApplicationDispatchQueuedEvents();
    EXPECT_THAT(Lines(), ElementsAre("top scrollWheel:")) << "mouse-moved events are off by default";
    Lines().clear();
    Msg(window_, "setAcceptsMouseMovedEvents:", (BOOL)YES);
    Post(MouseEvent(NSMouseMoved, window_, {220, 60}));
    TKVApplicationDispatchQueuedEvents();
    EXPECT_THAT(Lines(), ElementsAre("left mouseMoved:"));
}

TEST_F(WindowEventDispatchTest, AClickInAWindowThatIsNotKeyActivatesItAndReachesOnlyAViewThatTakesTheFirstMouse) {
    id other = NewSpyWindow("other", NSMakeRect(500, 100, 100, 100));
    Msg(other, "makeKeyAndOrderFront:", (id)nil);
    ASSERT_EQ(Msg<BOOL>(window_, "isKeyWindow"), NO);
    Click({50, 50});
    TKVApplicationDispatchQueuedEvents();
    EXPECT_EQ(Msg<BOOL>(window_, "isKeyWindow"), YES) << "the click activates the window";
    EXPECT_THAT(Lines(), ElementsAre("left mouseUp:")) << "the first click is the window's";
    EXPECT_EQ(FirstResponder(), "win");

    Lines().clear();
    Msg(other, "makeKeyAndOrderFront:", (id)nil);
    SpyLog::Get().acceptFirstMouse.insert(left_);
    Click({50, 50});
    TKVApplicationDispatchQueuedEvents();
    EXPECT_EQ(Msg<BOOL>(window_, "isKeyWindow"), YES);
    EXPECT_THAT(Lines(), ElementsAre("left mouseDown:", "left mouseUp:")) << "left takes the first mouse";
    EXPECT_EQ(FirstResponder(), "left");
    Msg(other, "release");
}

TEST_F(WindowEventDispatchTest, AWindowThatIgnoresMouseEventsGetsOnlyItsKeys) {
    Msg(window_, "setIgnoresMouseEvents:", (BOOL)YES);
    Click({50, 50});
    Post(ScrollEvent(window_, {50, 50}, 1, 0));
    Post(KeyEvent(NSKeyDown, window_, "a", 0));
    EXPECT_EQ(TKVApplicationDispatchQueuedEvents(), 4u);
    EXPECT_THAT(Lines(), ElementsAre("win keyDown:"));
}

TEST_F(WindowEventDispatchTest, SendEventStraightToTheWindowDispatchesWithoutTheQueue) {
    // What a view's own tracking loop or a forwarding script does: the event is not current.
    Msg(window_, "sendEvent:", MouseEvent(NSLeftMouseDown, window_, {160, 20}));
    Msg(window_, "sendEvent:", MouseEvent(NSLeftMouseUp, window_, {160, 20}));
    Msg(window_, "sendEvent:", (id)nil);
    Msg(window_, "sendEvent:", content_);  // not an event: nothing
    EXPECT_THAT(Lines(), ElementsAre("right mouseDown:", "right mouseUp:"));
    EXPECT_EQ(Msg<id>(window_, "currentEvent"), nil);
}

}  // namespace
