// Tracking rectangles: the entered and exited events that posted pointer moves queue, what
// they carry, and rectangles that follow their view, go with their view or owner, or are
// removed.
#include "EventLoopSupport.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A window with content 300 x 200 at (100, 100); `pad` at (50, 50, 100, 100) in its content
// view, tracked over its whole bounds for `owner`.
class TrackingRectTest : public EventLoopTest {
protected:
    void SetUp() override {
        EventLoopTest::SetUp();
        window_ = NewSpyWindow("win", NSMakeRect(100, 100, 300, 200));
        content_ = NewSpyView("content", NSMakeRect(0, 0, 300, 200));
        Msg(window_, "setContentView:", content_);
        pad_ = NewSpyView("pad", NSMakeRect(50, 50, 100, 100));
        Msg(content_, "addSubview:", pad_);
        owner_ = Msg<id>(Msg<id>(SpyOwnerClass(), "alloc"), "init");
        SpyLog::Get().names[owner_] = "owner";
        tag_ = Track(NO);
        Msg(window_, "makeKeyAndOrderFront:", (id)nil);
        // The moves themselves reach the window (its own first responder), so the log shows
        // where the entered and exited events come among them.
        Msg(window_, "setAcceptsMouseMovedEvents:", (BOOL)YES);
    }
    void TearDown() override {
        Msg(pad_, "release");
        Msg(content_, "release");
        Msg(owner_, "release");
        Msg(window_, "release");
        EventLoopTest::TearDown();
    }
    NSTrackingRectTag Track(BOOL assumeInside) {
        return Msg<NSTrackingRectTag>(pad_, "addTrackingRect:owner:userData:assumeInside:", NSMakeRect(0, 0, 100, 100),
                                      owner_, (void *)&marker_, assumeInside);
    }
    void Move(id window, NSPoint at, NSEventType type = NSMouseMoved) { Post(MouseEvent(type, window, at)); }

    id window_ = nil, content_ = nil, pad_ = nil, owner_ = nil;
    NSTrackingRectTag tag_ = 0;
    int marker_ = 0;
};

TEST_F(TrackingRectTest, MovesAcrossTheRectangleQueueAnEnteredAndAnExitedEventBeforeTheMove) {
    struct Seen {
        NSEventType type;
        NSInteger trackingNumber;
        void *userData;
        NSPoint location;
        NSInteger windowNumber;
        bool current;
    };
    std::vector<Seen> seen;
    SpyLog::Get().during = [&](id receiver, id event) {
        if (receiver != owner_) return;
        seen.push_back({Msg<NSEventType>(event, "type"), Msg<NSInteger>(event, "trackingNumber"),
                        Msg<void *>(event, "userData"), Msg<NSPoint>(event, "locationInWindow"),
                        Msg<NSInteger>(event, "windowNumber"), Msg<id>(App(), "currentEvent") == event});
    };
    Move(window_, {10, 10});  // outside
    Move(window_, {60, 60});  // into pad (pad's (10, 10))
    Move(window_, {149, 149});  // still inside
    Move(window_, {160, 60});  // out
    EXPECT_EQ(TKVApplicationQueuedEventCount(), 6u);
    EXPECT_EQ(TKVApplicationDispatchQueuedEvents(), 6u);
    EXPECT_THAT(Lines(), ElementsAre("win mouseMoved:", "owner mouseEntered:", "win mouseMoved:", "win mouseMoved:",
                                     "owner mouseExited:", "win mouseMoved:"));
    ASSERT_EQ(seen.size(), 2u);
    const NSInteger number = NumberOf(window_);
    EXPECT_EQ(seen[0].type, (NSEventType)NSMouseEntered);
    EXPECT_EQ(seen[1].type, (NSEventType)NSMouseExited);
    for (const Seen &s : seen) {
        EXPECT_EQ(s.trackingNumber, tag_);
        EXPECT_EQ(s.userData, (void *)&marker_);
        EXPECT_EQ(s.windowNumber, number);
        EXPECT_TRUE(s.current) << "dispatched from the queue like any event";
    }
    EXPECT_EQ(seen[0].location, NSMakePoint(60, 60));
    EXPECT_EQ(seen[1].location, NSMakePoint(160, 60));
}

TEST_F(TrackingRectTest, DragsAndClicksMoveThePointerToo) {
    Msg(window_, "setAcceptsMouseMovedEvents:", (BOOL)NO);
    Move(window_, {60, 60}, NSLeftMouseDown);
    Move(window_, {10, 10}, NSLeftMouseDragged);
    Move(window_, {70, 70}, NSLeftMouseUp);
    TKVApplicationDispatchQueuedEvents();
    EXPECT_THAT(Lines(), ElementsAre("owner mouseEntered:", "pad mouseDown:", "owner mouseExited:",
                                     "pad mouseDragged:", "owner mouseEntered:", "pad mouseUp:"));
}

TEST_F(TrackingRectTest, TheRectangleFollowsItsViewAndStopsWhenRemoved) {
    Msg(pad_, "setFrameOrigin:", NSMakePoint(150, 50));  // pad now covers x 150...250
    Move(window_, {60, 60});
    Move(window_, {160, 60});
    Msg(window_, "setAcceptsMouseMovedEvents:", (BOOL)NO);
    TKVApplicationDispatchQueuedEvents();
    EXPECT_THAT(Lines(), ElementsAre("owner mouseEntered:"));

    Lines().clear();
    Msg(pad_, "removeTrackingRect:", tag_);
    Move(window_, {10, 10});
    Move(window_, {160, 60});
    TKVApplicationDispatchQueuedEvents();
    EXPECT_THAT(Lines(), IsEmpty());

    // A rectangle that assumes the pointer inside reports leaving on the first move outside.
    NSTrackingRectTag again = Track(YES);
    EXPECT_NE(again, tag_) << "every rectangle has a tag of its own";
    Move(window_, {10, 10});
    TKVApplicationDispatchQueuedEvents();
    EXPECT_THAT(Lines(), ElementsAre("owner mouseExited:"));
}

TEST_F(TrackingRectTest, ThePointerInAnotherWindowIsOutsideTheRectangle) {
    id other = NewSpyWindow("other", NSMakeRect(500, 100, 100, 100));
    Msg(window_, "setAcceptsMouseMovedEvents:", (BOOL)NO);
    NSPoint exitedAt{};
    NSInteger exitedNumber = 0;
    SpyLog::Get().during = [&](id receiver, id event) {
        if (receiver != owner_ || Msg<NSEventType>(event, "type") != NSMouseExited) return;
        exitedAt = Msg<NSPoint>(event, "locationInWindow");
        exitedNumber = Msg<NSInteger>(event, "windowNumber");
    };
    Move(window_, {60, 60});
    Move(other, {10, 10});
    TKVApplicationDispatchQueuedEvents();
    EXPECT_THAT(Lines(), ElementsAre("owner mouseEntered:", "owner mouseExited:"));
    EXPECT_EQ(exitedNumber, NumberOf(window_)) << "the rectangle's window";
    EXPECT_EQ(exitedAt, NSMakePoint(410, 10)) << "the pointer in that window's coordinates";
    Msg(other, "release");
}

TEST_F(TrackingRectTest, TheRectangleGoesWithItsViewOrItsOwner) {
    struct Case {
        const char *what;
        bool killView;  // else the owner
    } cases[] = {{"the view dies", true}, {"the owner dies", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Lines().clear();
        // An entered event already queued when its rectangle goes is dropped at dispatch.
        Msg(window_, "setAcceptsMouseMovedEvents:", (BOOL)NO);
        Move(window_, {60, 60});
        ASSERT_EQ(TKVApplicationQueuedEventCount(), 2u);
        id &victim = c.killView ? pad_ : owner_;
        if (c.killView) Msg(pad_, "removeFromSuperview");
        Msg(victim, "release");
        victim = c.killView ? NewSpyView("pad", NSMakeRect(50, 50, 100, 100))
                            : Msg<id>(Msg<id>(SpyOwnerClass(), "alloc"), "init");
        Move(window_, {10, 10});
        Move(window_, {60, 60});
        TKVApplicationDispatchQueuedEvents();
        EXPECT_THAT(Lines(), IsEmpty());
        if (c.killView) Msg(content_, "addSubview:", pad_);
        tag_ = Track(NO);
        Move(window_, {10, 10});
        TKVApplicationDispatchQueuedEvents();
    }
}

}  // namespace
