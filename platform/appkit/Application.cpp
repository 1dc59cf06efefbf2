// NSApplication: the shared application and its event queue.
//
// Input enters the queue through -postEvent:atStart: (here the only source: there is no window
// server). A mouse event entering it moves the pointer, so the entered and exited events of the
// tracking rectangles it crosses go into the queue just before it, as a window server would
// put them, and the class-level input state (+[NSEvent mouseLocation], +pressedMouseButtons,
// +modifierFlags) changes then, when the input happens, not when the application gets to it.
//
// -nextEventMatchingMask:untilDate:inMode:dequeue: answers the first queued event of the mask;
// nothing else can fill the queue while the caller waits, so it answers nil at once when none
// matches, whatever the date. A dequeued event becomes the current event. -sendEvent: hands an
// event to its window (key events to the key window) and makes it the current event while it is
// being dispatched.
//
// The host's turn of the loop (TKVApplicationDispatchQueuedEvents, ...NextEvent) is the run
// loop's: an exception raised while an event is dispatched is reported and the next event goes.
//
// The queue holds a retain on every event in it.
#include "AppKitObjects.h"

#include <TKVPlatform/AppKitTesting.h>

#include <cstdio>
#include <deque>
#include <exception>
#include <string>

using appkit::Sel;

extern "C" {
id NSApp = nil;
id const NSDefaultRunLoopMode = TKVConstantString("kCFRunLoopDefaultMode");
id const NSEventTrackingRunLoopMode =
    TKVConstantString("NSEventTrackingRunLoopMode");
id const NSModalPanelRunLoopMode = TKVConstantString("NSModalPanelRunLoopMode");
}

namespace {

struct TKV_INTERNAL NSApplicationObject : NSResponderObject {};

// A queued event (+1) and the round of posting it came in: a dispatch pass takes the events of
// the rounds before it began, and those put at the front of the queue (round 0) meanwhile.
struct Queued {
    id event;
    unsigned long round;
};

// Made once and never destroyed: events still queued at exit stay reachable.
std::deque<Queued> &Queue() {
    static auto *queue = new std::deque<Queued>;
    return *queue;
}
unsigned long gRound = 1;
id gCurrentEvent = nil;  // retained

void SetCurrent(id event) {
    id old = gCurrentEvent;
    gCurrentEvent = platform::Retain(event);
    platform::Release(old);
}

// Restores the current event when a dispatch ends, however it ends.
class CurrentEventScope {
public:
    CurrentEventScope() : saved_(platform::Retain(gCurrentEvent)) {}
    ~CurrentEventScope() {
        SetCurrent(saved_);
        platform::Release(saved_);
    }
    CurrentEventScope(const CurrentEventScope &) = delete;
    CurrentEventScope &operator=(const CurrentEventScope &) = delete;

private:
    id saved_;
};

bool Matches(NSUInteger mask, id event) {
    NSEventType type = appkit::AsEvent(event)->fields.type;
    return type < 32 && (mask & NSEventMaskFromType(type));
}

id SharedApplication(objc_class *cls, SEL) {
    if (!NSApp) NSApp = objc::Send<id>(objc::Send<id>(cls, Sel<"alloc">()), Sel<"init">());
    return NSApp;  // lives as long as the process
}

// nil, or anything that is not an event, is not queued.
void PostEvent(NSApplicationObject *, SEL, id event, BOOL atStart) {
    NSEventObject *e = appkit::AsEvent(event);
    if (!e) return;
    appkit::InputFollowsEvent(e);
    std::vector<id> events = appkit::TrackingEventsFor(e);
    events.push_back(platform::Retain(event));
    auto &queue = Queue();
    if (atStart) {
        for (auto it = events.rbegin(); it != events.rend(); ++it) queue.push_front({*it, 0});
    } else {
        for (id each : events) queue.push_back({each, gRound});
    }
}

id NextEvent(NSApplicationObject *, SEL, NSUInteger mask, id /*expiration*/, id /*mode*/, BOOL dequeue) {
    auto &queue = Queue();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!Matches(mask, it->event)) continue;
        id event = it->event;
        if (!dequeue) return platform::Autorelease(platform::Retain(event));
        queue.erase(it);
        SetCurrent(event);
        return platform::Autorelease(event);  // the queue's retain
    }
    return nil;
}

// Removes the queued events of the mask that came before `last` (all of them when `last` is not
// queued, or nil).
void DiscardEvents(NSApplicationObject *, SEL, NSUInteger mask, id last) {
    auto &queue = Queue();
    for (auto it = queue.begin(); it != queue.end() && it->event != last;) {
        if (Matches(mask, it->event)) {
            platform::Release(it->event);
            it = queue.erase(it);
        } else {
            ++it;
        }
    }
}

id CurrentEvent(NSApplicationObject *, SEL) { return gCurrentEvent; }

// Key events go to the key window (to the event's own window while no window is key); other
// events to the window they happened in, unless it lets mouse events through to what is below.
void SendEvent(NSApplicationObject *, SEL, id event) {
    NSEventObject *e = appkit::AsEvent(event);
    if (!e) return;
    CurrentEventScope scope;
    SetCurrent(event);
    NSEventType type = e->fields.type;
    id window = platform::As<NSWindowObject>(e->window, appkit::WindowClass()) ? e->window.get() : nil;
    if (type == NSKeyDown || type == NSKeyUp || type == NSFlagsChanged) {
        if (id key = objc::Send<id>(NSApp, Sel<"keyWindow">())) window = key;
    } else if (window && objc::Send<BOOL>(window, Sel<"ignoresMouseEvents">()) &&
               type < 32 && (NSEventMaskFromType(type) & (NSLeftMouseDownMask | NSLeftMouseUpMask |
                                                          NSRightMouseDownMask | NSRightMouseUpMask |
                                                          NSOtherMouseDownMask | NSOtherMouseUpMask |
                                                          NSMouseMovedMask | NSLeftMouseDraggedMask |
                                                          NSRightMouseDraggedMask | NSOtherMouseDraggedMask |
                                                          NSScrollWheelMask))) {
        return;
    }
    if (window) objc::Send<void>(window, Sel<"sendEvent:">(), event);
}

// Logs the exception as -reportException: does, through the log (stderr), and raises nothing.
// An object thrown that is not an NSException has no name or reason: its class stands for both.
void ReportException(NSApplicationObject *, SEL, id exception) {
    std::string name = exception ? object_getClassName(exception) : "nil";
    std::string reason = name;
    if (exception && objc::Send<BOOL>(exception, Sel<"isKindOfClass:">(), (Class)objc_getClass("NSException"))) {
        name = platform::UTF8(objc::Send<id>(exception, Sel<"name">()));
        reason = platform::UTF8(objc::Send<id>(exception, Sel<"reason">()));
    }
    std::fflush(stdout);
    std::fprintf(stderr, "An uncaught exception was raised\n*** %s: %s\n", name.c_str(), reason.c_str());
    std::fflush(stderr);
}

// One event taken from the queue and dispatched inside its own autorelease pool; the current
// event is what it was before once it is done. A toolkit exception (an object thrown) out of the
// event's dispatch goes to -reportException: while the event is still current and its pool still
// holds what the exception refers to, and the loop goes on, as NSApplication's run loop does.
// Anything else thrown (the host's own failures), or an exception out of -reportException:
// itself, goes on to the caller once the pool is drained; an exception object is kept alive past
// the pool (it may be autoreleased there).
void DispatchOne(id app) {
    id pool = objc::Send<id>(objc::Send<id>(objc_getClass("NSAutoreleasePool"), Sel<"alloc">()), Sel<"init">());
    try {
        CurrentEventScope scope;
        try {
            id event = objc::Send<id>(app, Sel<"nextEventMatchingMask:untilDate:inMode:dequeue:">(),
                                      (NSUInteger)NSAnyEventMask, (id)nil, NSDefaultRunLoopMode, (BOOL)YES);
            objc::Send<void>(app, Sel<"sendEvent:">(), event);
        } catch (id exception) {
            objc::Send<void>(app, Sel<"reportException:">(), exception);
        }
    } catch (id exception) {
        platform::Retain(exception);
        objc::Send<void>(pool, Sel<"drain">());
        platform::Autorelease(exception);
        throw;
    } catch (...) {
        objc::Send<void>(pool, Sel<"drain">());
        throw;
    }
    objc::Send<void>(pool, Sel<"drain">());
}

}  // namespace

void appkit::DefineApplicationClass(Class responderClass) {
    Class app = platform::DefineClass<NSApplicationObject>("NSApplication", responderClass);
    platform::AddClassMethods(app, {
        platform::Method("sharedApplication", &SharedApplication),
    });
    platform::AddMethods(app, {
        platform::Method("postEvent:atStart:", &PostEvent),
        platform::Method("nextEventMatchingMask:untilDate:inMode:dequeue:", &NextEvent),
        platform::Method("discardEventsMatchingMask:beforeEvent:", &DiscardEvents),
        platform::Method("currentEvent", &CurrentEvent),
        platform::Method("sendEvent:", &SendEvent),
        platform::Method("reportException:", &ReportException),
    });
    appkit::AddApplicationWindowMethods(app);
}

extern "C" {

NSUInteger TKVApplicationDispatchQueuedEvents(void) {
    platform::EnsureLoaded();
    id app = objc::Send<id>(objc_getClass("NSApplication"), Sel<"sharedApplication">());
    unsigned long last = gRound++;
    NSUInteger dispatched = 0;
    auto &queue = Queue();
    while (!queue.empty() && queue.front().round <= last) {
        DispatchOne(app);
        ++dispatched;
    }
    return dispatched;
}

BOOL TKVApplicationDispatchNextEvent(void) {
    platform::EnsureLoaded();
    if (Queue().empty()) return NO;
    DispatchOne(objc::Send<id>(objc_getClass("NSApplication"), Sel<"sharedApplication">()));
    return YES;
}

NSUInteger TKVApplicationQueuedEventCount(void) { return Queue().size(); }

}  // extern "C"
