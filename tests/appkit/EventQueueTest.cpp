// The application's event queue: posting, taking events by mask, discarding, the current
// event, the host's turn of the loop (one pool per event), exceptions out of a dispatch reported
// as the run loop reports them, and the input state that follows posted input.
#include "EventLoopSupport.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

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
        for (id e : taken) Post(e);  // put back, in order
        return types;
    }

    id window_ = nil, view_ = nil;
};

// Taken from inside a dispatch, as a view's tracking loop takes them: the loop's turn leaves the
// current event as it found it.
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
    // Each handler autoreleases a view and notes whether the previous one is still alive: it is
    // not when every event has its own pool.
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
    // The first handler posts one event at the end and one at the front: the front one is
    // dispatched in this turn, right after; the other waits for the next turn.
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

// What -reportException: was given, one entry per call, with what held while it ran.
struct Reported {
    id exception;
    std::string name;
    bool eventCurrent;  // the event being dispatched was still the current event
};
std::vector<Reported> gReported;
id gDispatching = nil;

// Stands in for NSApplication's -reportException: while a test runs, and puts it back after.
class ReportRecorder {
public:
    ReportRecorder() {
        gReported.clear();
        saved_ = class_replaceMethod(objc_getClass("NSApplication"), sel_registerName("reportException:"),
                                     reinterpret_cast<IMP>(+[](objc_object *self, SEL, id exception) {
            std::string name = object_getClassName(exception);
            if (Msg<BOOL>(exception, "isKindOfClass:", (Class)objc_getClass("NSException")))
                name = Text(Msg<id>(exception, "name"));
            gReported.push_back({exception, name, Msg<id>(self, "currentEvent") == gDispatching});
        }), "v@:@");
    }
    ~ReportRecorder() {
        class_replaceMethod(objc_getClass("NSApplication"), sel_registerName("reportException:"), saved_, "v@:@");
    }
    ReportRecorder(const ReportRecorder &) = delete;
    ReportRecorder &operator=(const ReportRecorder &) = delete;

private:
    IMP saved_;
};

// A view's keyDown: raises; the run loop reports the exception once and goes on: the key-up
// queued behind it arrives in the same turn, what the handler autoreleased is gone with the
// event's pool, and the current event is nil again. Each kind of object thrown is reported.
TEST_F(EventQueueTest, AnExceptionOutOfADispatchIsReportedAndTheNextEventStillArrives) {
    struct Case {
        const char *what;
        std::function<id()> make;  // autoreleased, as Cocoa's exceptions are
        const char *reportedName;
    };
    const Case cases[] = {
        {"an NSException",
         [] {
             return Msg<id>("NSException", "exceptionWithName:reason:userInfo:", Str("TKVTestException"),
                            Str("from a handler"), (id)nil);
         },
         "TKVTestException"},
        {"an object that is not an NSException",
         [] { return Msg<id>(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 1, 1)), "autorelease"); }, "NSView"},
    };
    long viewsAtStart = TKVLiveObjectCount("NSView");
    long exceptionsAtStart = TKVLiveObjectCount("NSException");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ReportRecorder recorder;
        id thrown = nil;
        SpyLog::Get().during = [&](id, id event) {
            if (Msg<NSEventType>(event, "type") != NSKeyDown) return;
            Msg<id>(New("NSView", "init"), "autorelease");
            gDispatching = event;
            thrown = c.make();
            throw thrown;
        };
        Post(KeyEvent(NSKeyDown, window_, "a", 0));
        Post(KeyEvent(NSKeyUp, window_, "a", 0));
        EXPECT_EQ(TKVApplicationDispatchQueuedEvents(), 2u) << "the turn goes on past the exception";
        ASSERT_EQ(gReported.size(), 1u) << "reported once";
        EXPECT_EQ(gReported[0].exception, thrown);
        EXPECT_EQ(gReported[0].name, c.reportedName);
        EXPECT_TRUE(gReported[0].eventCurrent) << "reported while its event is still the current one";
        EXPECT_THAT(Lines(), ElementsAre("win keyDown:", "win keyUp:"));
        EXPECT_EQ(Msg<id>(App(), "currentEvent"), nil);
        EXPECT_EQ(TKVApplicationQueuedEventCount(), 0u);
        EXPECT_EQ(TKVLiveObjectCount("NSView"), viewsAtStart) << "the event's pool was drained";
        EXPECT_EQ(TKVLiveObjectCount("NSException"), exceptionsAtStart);
        Lines().clear();
        gDispatching = nil;
    }
}

// One event at a time (the host's DoEvents) reports as the whole turn does.
TEST_F(EventQueueTest, AnExceptionOutOfOneEventIsReportedAndTheQueueWaits) {
    ReportRecorder recorder;
    SpyLog::Get().during = [&](id, id event) {
        gDispatching = event;
        throw Msg<id>("NSException", "exceptionWithName:reason:userInfo:", Str("TKVTestException"), Str("each"),
                      (id)nil);
    };
    Post(KeyEvent(NSKeyDown, window_, "a", 0));
    Post(KeyEvent(NSKeyUp, window_, "a", 0));
    EXPECT_EQ(TKVApplicationDispatchNextEvent(), YES);
    EXPECT_EQ(gReported.size(), 1u);
    EXPECT_EQ(TKVApplicationQueuedEventCount(), 1u) << "the key-up waits for the next call";
    EXPECT_EQ(TKVApplicationDispatchNextEvent(), YES);
    EXPECT_EQ(gReported.size(), 2u);
    EXPECT_THAT(Lines(), ElementsAre("win keyDown:", "win keyUp:"));
    EXPECT_EQ(Msg<id>(App(), "currentEvent"), nil);
    gDispatching = nil;
}

// The default report is the log's: the exception's name and reason on stderr, nothing raised.
TEST_F(EventQueueTest, ReportExceptionLogsTheNameAndTheReason) {
    id exception = Msg<id>("NSException", "exceptionWithName:reason:userInfo:", Str("NSInternalInconsistencyException"),
                           Str("undo is not open"), (id)nil);
    testing::internal::CaptureStderr();
    Msg(App(), "reportException:", exception);
    std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(logged, "An uncaught exception was raised\n*** NSInternalInconsistencyException: undo is not open\n");
}

// An application whose -reportException: raises in turn (a subclass may): that exception is no
// longer the loop's to handle and reaches the caller, alive past the event's pool that held it,
// with the current event restored and the events behind it still queued.
TEST_F(EventQueueTest, AnExceptionOutOfReportExceptionReachesTheCaller) {
    IMP saved = class_replaceMethod(objc_getClass("NSApplication"), sel_registerName("reportException:"),
                                    reinterpret_cast<IMP>(+[](objc_object *, SEL, id) {
                                        throw Msg<id>("NSException", "exceptionWithName:reason:userInfo:",
                                                      Str("TKVReportFailed"), Str("from the report"), (id)nil);
                                    }),
                                    "v@:@");
    SpyLog::Get().during = [&](id, id event) {
        if (Msg<NSEventType>(event, "type") != NSKeyDown) return;
        throw Msg<id>("NSException", "exceptionWithName:reason:userInfo:", Str("TKVTestException"),
                      Str("from a handler"), (id)nil);
    };
    Post(KeyEvent(NSKeyDown, window_, "a", 0));
    Post(KeyEvent(NSKeyUp, window_, "a", 0));
    std::string name, reason;
    {
        ScopedPool pool;  // the caller's, where the exception goes on
        try {
            TKVApplicationDispatchQueuedEvents();
        } catch (id exception) {
            name = Text(Msg<id>(exception, "name"));
            reason = Text(Msg<id>(exception, "reason"));
        }
    }
    class_replaceMethod(objc_getClass("NSApplication"), sel_registerName("reportException:"), saved, "v@:@");
    EXPECT_EQ(name, "TKVReportFailed");
    EXPECT_EQ(reason, "from the report");
    EXPECT_EQ(Msg<id>(App(), "currentEvent"), nil);
    EXPECT_EQ(TKVApplicationQueuedEventCount(), 1u) << "the key-up waits";
    EXPECT_EQ(TKVApplicationDispatchQueuedEvents(), 1u);
    EXPECT_THAT(Lines(), ElementsAre("win keyDown:", "win keyUp:"));
}

// What is not a toolkit exception (the host's own failures) is not the run loop's to report: it
// reaches the caller, the event's pool drained and the events behind it still queued.
TEST_F(EventQueueTest, AFailureThatIsNotAToolkitExceptionReachesTheCallerAndLeavesNothingBehind) {
    ReportRecorder recorder;
    long viewsAtStart = TKVLiveObjectCount("NSView");
    SpyLog::Get().during = [&](id, id event) {
        if (Msg<NSEventType>(event, "type") != NSKeyDown) return;
        Msg<id>(New("NSView", "init"), "autorelease");
        throw std::runtime_error("the host's failure");
    };
    Post(KeyEvent(NSKeyDown, window_, "a", 0));
    Post(KeyEvent(NSKeyUp, window_, "a", 0));
    std::string what;
    try {
        TKVApplicationDispatchQueuedEvents();
    } catch (const std::runtime_error &e) {
        what = e.what();
    }
    EXPECT_EQ(what, "the host's failure");
    EXPECT_TRUE(gReported.empty());
    EXPECT_EQ(Msg<id>(App(), "currentEvent"), nil);
    EXPECT_EQ(TKVLiveObjectCount("NSView"), viewsAtStart);
    EXPECT_EQ(TKVApplicationQueuedEventCount(), 1u) << "the key-up waits";
    EXPECT_EQ(TKVApplicationDispatchQueuedEvents(), 1u);
    EXPECT_THAT(Lines(), ElementsAre("win keyDown:", "win keyUp:"));
}

TEST_F(EventQueueTest, AHundredThousandPostedEventsLeaveNothingBehind) {
    // Posted and dispatched in turns of a thousand, as a script's loop with DoEvents would:
    // every event, and everything a handler autoreleases, is gone after each turn.
    long eventsAtStart = TKVLiveObjectCount("NSEvent");
    long viewsAtStart = TKVLiveObjectCount("NSView");
    SpyLog::Get().during = [](id, id) { Msg<id>(New("NSView", "init"), "autorelease"); };
    long handled = 0, leftAlive = 0;
    for (int turn = 0; turn < 100; ++turn) {
        ScopedPool pool;  // the script's own pool, around the posting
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
