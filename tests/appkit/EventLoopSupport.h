// Shared by the event-loop tests: views and a window that record the event messages they get,
// events made as input makes them, and a fixture that leaves the queue and the input state as
// it found them.
#pragma once

#include "AppKitTestSupport.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// What the spies received, one line each: "NAME selector", or "NAME selector: detail" where a
// test asks for details.
struct SpyLog {
    std::vector<std::string> lines;
    std::map<id, std::string> names;
    std::set<id> acceptFirstResponder;
    std::set<id> acceptFirstMouse;
    std::set<id> passOn;  // record, then let the responder class pass the event on
    // Called in every recorded event message, with the receiver and the event.
    std::function<void(id, id)> during;

    static SpyLog &Get() {
        static SpyLog log;
        return log;
    }
    void Reset() { *this = SpyLog{}; }
    std::string Name(id object) const {
        auto it = names.find(object);
        return it == names.end() ? std::string(object ? object_getClassName(object) : "nil") : it->second;
    }
};

// The event messages the spies answer.
inline constexpr const char *kSpiedMessages[] = {
    "mouseDown:",    "mouseUp:",        "mouseDragged:",      "rightMouseDown:", "rightMouseUp:",
    "rightMouseDragged:", "otherMouseDown:", "otherMouseUp:", "otherMouseDragged:", "mouseMoved:",
    "mouseEntered:", "mouseExited:",    "scrollWheel:",       "keyDown:",        "keyUp:",
    "flagsChanged:", "magnifyWithEvent:",
};

// The spies are made directly from these classes (never subclassed), so the superclass of a
// spy's own class is where the look-up for passing an event on starts.
inline void SpyReceive(objc_object *self, SEL cmd, id event) {
    SpyLog &log = SpyLog::Get();
    log.lines.push_back(log.Name(self) + " " + sel_getName(cmd));
    if (log.during) log.during(self, event);
    if (log.passOn.count(self)) objc::SendSuper<void>(self, object_getClass(self)->super_class, cmd, event);
}
inline BOOL SpyAcceptsFirstResponder(objc_object *self, SEL) {
    return SpyLog::Get().acceptFirstResponder.count(self) ? YES : NO;
}
inline BOOL SpyAcceptsFirstMouse(objc_object *self, SEL, id) {
    return SpyLog::Get().acceptFirstMouse.count(self) ? YES : NO;
}

// A subclass of `superclass` named `name` that records every spied message.
inline Class MakeSpyClass(const char *name, const char *superclass) {
    if (Class existing = objc_getClass(name)) return existing;
    Class made = objc_allocateClassPair(objc_getClass(superclass), name, 0);
    for (const char *message : kSpiedMessages) objc::AddMethod(made, message, &SpyReceive);
    objc::AddMethod(made, "acceptsFirstResponder", &SpyAcceptsFirstResponder);
    objc::AddMethod(made, "acceptsFirstMouse:", &SpyAcceptsFirstMouse);
    objc_registerClassPair(made);
    return made;
}
inline Class SpyViewClass() { return MakeSpyClass("EventSpyView", "NSView"); }
// A spy view whose coordinates grow downwards.
inline Class FlippedSpyViewClass() {
    static Class cls = [] {
        Class made = MakeSpyClass("EventSpyFlippedView", "EventSpyView");
        objc::AddMethod(made, "isFlipped", +[](objc_object *, SEL) -> BOOL { return YES; });
        return made;
    }();
    return cls;
}
inline Class SpyWindowClass() { return MakeSpyClass("EventSpyWindow", "NSWindow"); }
inline Class SpyOwnerClass() { return MakeSpyClass("EventSpyOwner", "NSResponder"); }

// ---------- events as input makes them ----------

inline NSInteger NumberOf(id window) { return window ? Msg<NSInteger>(window, "windowNumber") : 0; }

// An autoreleased mouse event at `at` in the window's base coordinates.
inline id MouseEvent(NSEventType type, id window, NSPoint at, NSUInteger flags = 0, NSInteger clicks = 1,
                     NSTimeInterval time = 1.0, NSInteger number = 1) {
    return Msg<id>("NSEvent",
                   "mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:eventNumber:"
                   "clickCount:pressure:",
                   type, at, flags, time, NumberOf(window), (id)nil, number, clicks, 1.0f);
}
inline id KeyEvent(NSEventType type, id window, const char *characters, unsigned short keyCode,
                   NSUInteger flags = 0) {
    return Msg<id>("NSEvent",
                   "keyEventWithType:location:modifierFlags:timestamp:windowNumber:context:characters:"
                   "charactersIgnoringModifiers:isARepeat:keyCode:",
                   type, NSMakePoint(0, 0), flags, 2.0, NumberOf(window), (id)nil, Str(characters),
                   Str(characters), (BOOL)NO, keyCode);
}
inline id ScrollEvent(id window, NSPoint at, CGFloat dx, CGFloat dy) {
    TKVEventFields f{};
    f.type = NSScrollWheel;
    f.windowNumber = NumberOf(window);
    f.locationInWindow = at;
    f.deltaX = dx;
    f.deltaY = dy;
    return Msg<id>(TKVEventCreate(&f), "autorelease");
}

inline id App() { return Msg<id>("NSApplication", "sharedApplication"); }
inline void Post(id event, BOOL atStart = NO) { Msg(App(), "postEvent:atStart:", event, atStart); }

// Every test starts and ends with an empty queue, an empty spy log and the default input
// state; events a test leaves queued are a failure (and are discarded, so that the next test
// starts clean).
class EventLoopTest : public AppKitTest {
protected:
    void SetUp() override {
        AppKitTest::SetUp();
        SpyLog::Get().Reset();
        TKVEventResetInputState();
        for (Class spy : {SpyViewClass(), FlippedSpyViewClass(), SpyWindowClass(), SpyOwnerClass()})
            spiesBefore_[class_getName(spy)] = TKVLiveObjectCount(class_getName(spy));
        ASSERT_EQ(TKVApplicationQueuedEventCount(), 0u);
    }
    void TearDown() override {
        EXPECT_EQ(TKVApplicationQueuedEventCount(), 0u) << "events left queued";
        Msg(App(), "discardEventsMatchingMask:beforeEvent:", (NSUInteger)NSAnyEventMask, (id)nil);
        EXPECT_EQ(Msg<id>(App(), "currentEvent"), nil) << "a current event outside any dispatch";
        SpyLog::Get().Reset();
        TKVEventResetInputState();
        AppKitTest::TearDown();
        for (const auto &[name, count] : spiesBefore_)
            EXPECT_EQ(TKVLiveObjectCount(name.c_str()), count) << name << " objects left alive";
    }
    static std::vector<std::string> &Lines() { return SpyLog::Get().lines; }
    // A spy view named `name` (the caller releases it).
    static id NewSpyView(const char *name, NSRect frame) {
        id view = Msg<id>(Msg<id>(SpyViewClass(), "alloc"), "initWithFrame:", frame);
        SpyLog::Get().names[view] = name;
        return view;
    }
    // A titled spy window named `name` whose content area is `content` (the caller releases it).
    static id NewSpyWindow(const char *name, NSRect content) {
        id window = Msg<id>(Msg<id>(SpyWindowClass(), "alloc"), "initWithContentRect:styleMask:backing:defer:",
                            content, (NSUInteger)(NSTitledWindowMask | NSClosableWindowMask),
                            (NSBackingStoreType)NSBackingStoreBuffered, (BOOL)NO);
        SpyLog::Get().names[window] = name;
        return window;
    }

private:
    std::map<std::string, long> spiesBefore_;
};
