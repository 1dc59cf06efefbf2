/* The application's event queue: posting, taking events by mask, discarding, the current
   event, the host's turn of the loop (one pool per event), exceptions out of a dispatch, and the
   input state that follows posted input. */
#include "EventLoopSupport.h"

#include <gmock/gmock.h>

#include <algorithm>

using ::testing::ElementsAre;

namespace {

class EventQueueTest : public EventLoopTest {
protected:
    void SetUp() override {
        EventLoopTest::SetUp();
        window_ = NewSpyWindow("win", NSMakeRect(100, 100, 300, 200));
        view_ = NewSpyView("view", NSMakeRect(0, 0, 300, 200));
        Msg(window_, "setContentView:", view_);
        Msg(window_, "makeKeyAndOrderFront:", (id)nil);
    }
    void TearDown() override {
        Msg(view_, "release");
        Msg(window_, "release");
        EventLoopTest::TearDown();
    }
    static id Next(NSUInteger mask, BOOL dequeue) {
        return Msg<id>(App(), "nextEventMatchingMask:untilDate:inMode:dequeue:", mask, (id)nil,
                       NSDefaultRunLoopMode, dequeue);
    }
    static std::string TypesQueued() {
        std::string types;
        std::vector<id> taken;
        while (id e = Next(NSAnyEventMask, YES)) {
            types += (types.empty() ? "" : " ") + std::to_string(Msg<NSEventType>(e, "type"));
            taken.push_back(e);
        }
        for (id e : taken) Post(e); /* put back, in order */
        return types;
    }

    id window_ = nil, view_ = nil;
};

/* Taken from inside a dispatch, as a view's tracking loop takes them: the loop's turn leaves the
   current event as it found it. */
TEST_F(EventQueueTest, NextEventAnswersTheFirstEventOfTheMaskAndTakesItOnlyWhenAsked) {
    id trigger = KeyEvent(NSKeyDown, window_, "t", 0);
    SpyLog::Get().during = [&](id, id event) {
        if (event != trigger) return;
        EXPECT_EQ(Msg<id>(App(), "currentEvent"), trigger);
        id down = MouseEvent(NSLeftMouseDown, window_, {5, 5});
        id key = KeyEvent(NSKeyDown, window_, "a", 0);
        id up = MouseEvent(NSLeftMouseUp, window_, {5, 5});
        id first = KeyEvent(NSKeyUp, window_, "a", 0);
        Post(down);
        Post(key);
        Post(up);
        Post(first, YES);
        EXPECT_EQ(TypesQueued(), "11 1 10 2") << "posted at the start, it comes first";

        id current = Msg<id>(App(), "currentEvent");
        EXPECT_EQ(Next(NSKeyDownMask | NSLeftMouseUpMask, NO), key) << "the first of the mask, left queued";
        EXPECT_EQ(TKVApplicationQueuedEventCount(), 4u);
        EXPECT_EQ(Msg<id>(App(), "currentEvent"), current) << "an event only looked at does not become current";
        EXPECT_EQ(Next(NSKeyDownMask | NSLeftMouseUpMask, YES), key);
        EXPECT_EQ(TKVApplicationQueuedEventCount(), 3u);
        EXPECT_EQ(Msg<id>(App(), "currentEvent"), key) << "the last event taken from the queue";
        EXPECT_EQ(Msg<id>(window_, "currentEvent"), key) << "the window answers the application's";
        EXPECT_EQ(Next(NSKeyDownMask, YES), nil) << "none left of the mask: nil at once";
        EXPECT_EQ(Next(NSScrollWheelMask | NSMouseMovedMask, YES), nil);
        EXPECT_EQ(Msg<id>(window_, "nextEventMatchingMask:", (NSUInteger)NSLeftMouseUpMask), up)
            << "the window's short form takes from the same queue";
        EXPECT_EQ(TypesQueued(), "11 1");
        Msg(App(), "discardEventsMatchingMask:beforeEvent:", (NSUInteger)NSAnyEventMask, (id)nil);
    };
    Post(trigger);
    EXPECT_EQ(TKVApplicationDispatchQueuedEvents(), 1u);
    EXPECT_EQ(Msg<id>(App(), "currentEvent"), nil);
    EXPECT_THAT(Lines(), ElementsAre("win keyDown:"));
}

TEST_F(EventQueueTest, DiscardRemovesTheEventsOfTheMaskBeforeTheGivenOne) {
    id a = MouseEvent(NSRightMouseDown, window_, {1, 1});
    id b = KeyEvent(NSKeyDown, window_, "b", 11);
    id c = MouseEvent(NSRightMouseUp, window_, {1, 1});
    id d = MouseEvent(NSOtherMouseDown, window_, {2, 2});
    id e = KeyEvent(NSKeyUp, window_, "b", 11);
    for (id each : {a, b, c, d, e}) Post(each);
    Msg(App(), "discardEventsMatchingMask:beforeEvent:",
        (NSUInteger)(NSRightMouseDownMask | NSRightMouseUpMask | NSOtherMouseDownMask), d);
    EXPECT_EQ(TKVApplicationQueuedEventCount(), 3u);
    Msg(window_, "discardEventsMatchingMask:beforeEvent:", (NSUInteger)NSKeyUpMask, (id)nil);
    EXPECT_EQ(TKVApplicationDispatchQueuedEvents(), 2u);
    EXPECT_THAT(Lines(), ElementsAre("win keyDown:", "view otherMouseDown:"))
        << "the mouse events before d went; the key, d and what came after it stayed";
}

TEST_F(EventQueueTest, NothingButAnEventIsQueued) {
    Post(nil);
    Post(view_);
    Msg(App(), "sendEvent:", (id)nil);
    Msg(App(), "sendEvent:", view_);
    EXPECT_EQ(TKVApplicationQueuedEventCount(), 0u);
    EXPECT_EQ(TKVApplicationDispatchQueuedEvents(), 0u);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(EventQueueTest, EachEventIsDispatchedInItsOwnPoolAsTheCurrentEvent) {
    /* Each handler autoreleases a view and notes whether the previous one is still alive: it is
       not when every event has its own pool. */
    long viewsAtStart = TKVLiveObjectCount("NSView");
    std::vector<std::string> seen;
    SpyLog::Get().during = [&](id, id event) {
        seen.push_back(std::string(Msg<id>(App(), "currentEvent") == event ? "current" : "not current") +
                       (Msg<id>(window_, "currentEvent") == event ? "" : ", window disagrees") +
                       " views=" + std::to_string(TKVLiveObjectCount("NSView") - viewsAtStart));
        Msg<id>(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 1, 1)), "autorelease");
    };
    EXPECT_EQ(Msg<id>(App(), "currentEvent"), nil);
    Post(MouseEvent(NSLeftMouseDown, window_, {5, 5}));
    Post(MouseEvent(NSLeftMouseUp, window_, {5, 5}));
    Post(KeyEvent(NSKeyDown, window_, "a", 0));
    EXPECT_EQ(TKVApplicationDispatchQueuedEvents(), 3u);
    EXPECT_THAT(seen, ElementsAre("current views=0", "current views=0", "current views=0"));
    EXPECT_EQ(Msg<id>(App(), "currentEvent"), nil) << "nil again once the events are dispatched";
    EXPECT_EQ(TKVLiveObjectCount("NSView"), viewsAtStart);
}

TEST_F(EventQueueTest, ATurnTakesWhatWasQueuedBeforeItAndWhatIsPutAtTheFront) {
    /* The first handler posts one event at the end and one at the front: the front one is
       dispatched in this turn, right after; the other waits for the next turn. */
    bool posted = false;
    SpyLog::Get().during = [&](id, id) {
        if (posted) return;
        posted = true;
        Post(KeyEvent(NSKeyUp, window_, "late", 0));
        Post(KeyEvent(NSFlagsChanged, window_, "", 56, NSShiftKeyMask), YES);
    };
    Post(KeyEvent(NSKeyDown, window_, "a", 0));
    Post(MouseEvent(NSLeftMouseDown, window_, {5, 5}));
    EXPECT_EQ(TKVApplicationDispatchQueuedEvents(), 3u);
    EXPECT_THAT(Lines(), ElementsAre("win keyDown:", "win flagsChanged:", "view mouseDown:"));
    EXPECT_EQ(TKVApplicationQueuedEventCount(), 1u);
    EXPECT_EQ(TKVApplicationDispatchQueuedEvents(), 1u);
    EXPECT_THAT(Lines(), ElementsAre("win keyDown:", "win flagsChanged:", "view mouseDown:", "win keyUp:"));
    Post(MouseEvent(NSLeftMouseUp, window_, {5, 5}));
    TKVApplicationDispatchQueuedEvents();
}

TEST_F(EventQueueTest, ATurnInsideADispatchTakesTheEventsQueuedSoFarAndRestoresTheOuterCurrentEvent) {
    id outer = KeyEvent(NSKeyDown, window_, "a", 0);
    std::vector<std::string> order;
    SpyLog::Get().during = [&](id, id event) {
        order.push_back(Text(Msg<id>(event, "characters")));
        if (event != outer) return;
        Post(KeyEvent(NSKeyDown, window_, "inner", 0));
        EXPECT_EQ(TKVApplicationDispatchQueuedEvents(), 2u) << "b, queued before, and inner";
        EXPECT_EQ(Msg<id>(App(), "currentEvent"), outer);
    };
    Post(outer);
    Post(KeyEvent(NSKeyDown, window_, "b", 0));
    EXPECT_EQ(TKVApplicationDispatchQueuedEvents(), 1u) << "the nested turn took the rest";
    EXPECT_THAT(order, ElementsAre("a", "b", "inner"));
}

TEST_F(EventQueueTest, AnExceptionOutOfADispatchReachesTheCallerAndLeavesNothingBehind) {
    SpyLog::Get().during = [&](id, id event) {
        if (Msg<NSEventType>(event, "type") != NSKeyDown) return;
        /* Autoreleased, as Cocoa's exceptions are: it must outlive the event's pool. */
        id exception = Msg<id>("NSException", "exceptionWithName:reason:userInfo:", Str("TKVTestException"),
                               Str("from a handler"), (id)nil);
        throw exception;
    };
    Post(KeyEvent(NSKeyDown, window_, "a", 0));
    Post(KeyEvent(NSKeyUp, window_, "a", 0));
    std::string name;
    try {
        TKVApplicationDispatchQueuedEvents();
    } catch (id exception) {
        name = Text(Msg<id>(exception, "name"));
    }
    EXPECT_EQ(name, "TKVTestException");
    EXPECT_EQ(Msg<id>(App(), "currentEvent"), nil);
    EXPECT_EQ(TKVApplicationQueuedEventCount(), 1u) << "the key-up waits";
    EXPECT_EQ(TKVApplicationDispatchQueuedEvents(), 1u);
    EXPECT_THAT(Lines(), ElementsAre("win keyDown:", "win keyUp:"));
}

TEST_F(EventQueueTest, AHundredThousandPostedEventsLeaveNothingBehind) {
    /* Posted and dispatched in turns of a thousand, as a script's loop with DoEvents would:
       every event, and everything a handler autoreleases, is gone after each turn. */
    long eventsAtStart = TKVLiveObjectCount("NSEvent");
    long viewsAtStart = TKVLiveObjectCount("NSView");
    SpyLog::Get().during = [](id, id) { Msg<id>(New("NSView", "init"), "autorelease"); };
    long handled = 0, leftAlive = 0;
    for (int turn = 0; turn < 100; ++turn) {
        ScopedPool pool; /* the script's own pool, around the posting */
        for (int i = 0; i < 500; ++i) {
            Post(MouseEvent(NSLeftMouseDown, window_, {5, 5}));
            Post(MouseEvent(NSLeftMouseUp, window_, {5, 5}));
        }
        handled += TKVApplicationDispatchQueuedEvents();
        Lines().clear();
        leftAlive = std::max(leftAlive, TKVLiveObjectCount("NSView") - viewsAtStart);
    }
    EXPECT_EQ(handled, 100000);
    EXPECT_EQ(leftAlive, 0) << "a handler's autoreleased view outlived the turn";
    EXPECT_EQ(TKVLiveObjectCount("NSEvent"), eventsAtStart);
}

TEST_F(EventQueueTest, TheInputStateFollowsEventsAsTheyArePosted) {
    struct Step {
        const char *what;
        id event;
        NSPoint mouseLocation;
        NSUInteger buttons;
        NSUInteger flags;
    } steps[] = {
        {"left down at (10, 20) in the window", MouseEvent(NSLeftMouseDown, window_, {10, 20}, NSShiftKeyMask),
         {110, 120}, 1, NSShiftKeyMask},
        {"right down as well", MouseEvent(NSRightMouseDown, window_, {30, 40}), {130, 140}, 3, 0},
        {"left up", MouseEvent(NSLeftMouseUp, window_, {30, 40}, NSCommandKeyMask | 0x0102), {130, 140}, 2,
         NSCommandKeyMask},
        {"a key with option", KeyEvent(NSKeyDown, window_, "a", 0, NSAlternateKeyMask), {130, 140}, 2,
         NSAlternateKeyMask},
        {"an application-defined event changes nothing",
         Msg<id>("NSEvent", "otherEventWithType:location:modifierFlags:timestamp:windowNumber:context:subtype:data1:data2:",
                 (NSEventType)NSApplicationDefined, NSMakePoint(1, 1), (NSUInteger)NSControlKeyMask, 0.0,
                 NumberOf(window_), (id)nil, (short)0, (NSInteger)0, (NSInteger)0),
         {130, 140}, 2, NSAlternateKeyMask},
        {"right up outside any window, on the screen", MouseEvent(NSRightMouseUp, nil, {700, 500}), {700, 500}, 0, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        Post(s.event);
        EXPECT_EQ(Msg<NSPoint>("NSEvent", "mouseLocation"), s.mouseLocation);
        EXPECT_EQ(Msg<NSUInteger>("NSEvent", "pressedMouseButtons"), s.buttons);
        EXPECT_EQ(Msg<NSUInteger>("NSEvent", "modifierFlags"), s.flags);
    }
    EXPECT_EQ(TKVApplicationDispatchQueuedEvents(), 6u);
    EXPECT_EQ(Msg<NSUInteger>("NSEvent", "pressedMouseButtons"), 0u) << "dispatching changes nothing";
}

}  // namespace
