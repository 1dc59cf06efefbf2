// Shared by the AppKit tests: typed messages by selector name, exception capture, strings, and
// a fixture that gives every test an autorelease pool and checks that the kit's objects it made
// are all gone at the end.
#pragma once

#include <AppKit/AppKit.h>
#include <Carbon/Carbon.h>
#include <TKVPlatform/AppKitTesting.h>
#include <TKVPlatform/Testing.h>
#include <objc/message.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

class Owned;

// How an argument travels in a message: as the value it decays to, and a holder as the object
// it holds.
template <class A> struct Passed {
    using type = std::decay_t<A>;
};
template <class A>
    requires std::is_same_v<std::decay_t<A>, Owned>
struct Passed<A> {
    using type = id;
};
template <class A> using PassedT = typename Passed<A>::type;

template <class R = void, class... A> R Msg(id receiver, const char *selector, A &&...args) {
    return objc::Send<R, PassedT<A>...>(receiver, sel_registerName(selector), static_cast<PassedT<A>>(args)...);
}
template <class R = void, class... A> R Msg(const char *className, const char *selector, A &&...args) {
    return objc::Send<R, PassedT<A>...>(objc_getClass(className), sel_registerName(selector),
                                        static_cast<PassedT<A>>(args)...);
}

template <class R = void, class... A> R Msg(Class receiver, const char *selector, A &&...args) {
    return objc::Send<R, PassedT<A>...>(receiver, sel_registerName(selector), static_cast<PassedT<A>>(args)...);
}

// alloc + an initialiser, as the plug-in does it.
template <class... A> id New(const char *className, const char *init, A &&...args) {
    return Msg<id>(Msg<id>(className, "alloc"), init, std::forward<A>(args)...);
}

// The test's own reference to a toolkit object (one it made, +1), given back when the holder
// goes however the test ends, so that an assertion that ends a test early shows as that failure
// alone and not as objects left alive too. It reads as the object wherever an id is wanted.
// Release() gives the reference back at once, for a test that watches what its release does;
// the holder still names the object then, as the id it held would (the object may be gone, or
// live on in whoever else holds it).
class Owned {
public:
    Owned() = default;
    explicit Owned(id adopted) : obj_(adopted), owns_(adopted != nil) {}
    Owned(Owned &&other) noexcept : obj_(other.obj_), owns_(std::exchange(other.owns_, false)) {}
    Owned &operator=(Owned &&other) noexcept {
        if (this != &other) {
            Release();
            obj_ = other.obj_;
            owns_ = std::exchange(other.owns_, false);
        }
        return *this;
    }
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    ~Owned() { Release(); }

    void Release() {
        if (std::exchange(owns_, false)) Msg(obj_, "release");
    }
    id get() const { return obj_; }
    operator id() const { return obj_; }

private:
    id obj_ = nil;
    bool owns_ = false;
};
inline std::ostream &operator<<(std::ostream &os, const Owned &owned) { return os << static_cast<void *>(owned.get()); }

inline std::string Text(id string) {
    if (!string) return "<nil>";
    char buffer[1024];
    if (!CFStringGetCString((CFStringRef)string, buffer, sizeof buffer, kCFStringEncodingUTF8))
        return "<unreadable>";
    return buffer;
}
inline id Str(const char *utf8) { return TKVConstantString(utf8); }

// The name of the exception `body` raised, or "" when it raised none.
inline std::string RaisedName(const std::function<void()> &body) {
    try {
        body();
    } catch (id exception) {
        return Text(Msg<id>(exception, "name"));
    }
    return "";
}
inline std::string RaisedReason(const std::function<void()> &body) {
    try {
        body();
    } catch (id exception) {
        return Text(Msg<id>(exception, "reason"));
    }
    return "";
}

inline bool operator==(NSRect a, NSRect b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}
inline bool operator==(NSSize a, NSSize b) { return a.width == b.width && a.height == b.height; }
inline bool operator==(NSPoint a, NSPoint b) { return a.x == b.x && a.y == b.y; }
inline std::ostream &operator<<(std::ostream &os, NSRect r) {
    return os << "{{" << r.origin.x << ", " << r.origin.y << "}, {" << r.size.width << ", " << r.size.height
              << "}}";
}
inline std::ostream &operator<<(std::ostream &os, NSSize s) {
    return os << "{" << s.width << ", " << s.height << "}";
}
inline std::ostream &operator<<(std::ostream &os, NSPoint p) { return os << "(" << p.x << ", " << p.y << ")"; }

// The window notifications every variant of the kit has (the live-resize ones are optional),
// by what they tell of the window.
#define TKV_WINDOW_NOTIFICATION_NAMES(X)                                                                                 \
    X(NSWindowDidBecomeKeyNotification) X(NSWindowDidResignKeyNotification)                                              \
    X(NSWindowDidBecomeMainNotification) X(NSWindowDidResignMainNotification)                                            \
    X(NSWindowWillMoveNotification) X(NSWindowDidMoveNotification) X(NSWindowDidResizeNotification)                      \
    X(NSWindowWillMiniaturizeNotification) X(NSWindowDidMiniaturizeNotification) X(NSWindowDidDeminiaturizeNotification) \
    X(NSWindowWillBeginSheetNotification) X(NSWindowDidEndSheetNotification)                                             \
    X(NSWindowDidChangeScreenNotification) X(NSWindowDidChangeScreenProfileNotification)                                 \
    X(NSWindowDidExposeNotification) X(NSWindowDidUpdateNotification) X(NSWindowWillCloseNotification)

// An autorelease pool for the scope: what the kit autoreleases inside it (arrays of windows,
// say, which hold them) is let go at its end.
class ScopedPool {
public:
    ScopedPool() : pool_(New("NSAutoreleasePool", "init")) {}
    ~ScopedPool() { Msg(pool_, "drain"); }
    ScopedPool(const ScopedPool &) = delete;
    ScopedPool &operator=(const ScopedPool &) = delete;

private:
    id pool_;
};

// A view that accepts the role of first responder, as every control that takes keys does (a
// plain NSView does not); the caller releases it.
inline id NewAcceptingView(NSRect frame) {
    static Class cls = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSView"), "TKVTestAcceptingView", 0);
        objc::AddMethod(made, "acceptsFirstResponder", +[](objc_object *, SEL) -> BOOL { return YES; });
        objc_registerClassPair(made);
        return made;
    }();
    return Msg<id>(Msg<id>(cls, "alloc"), "initWithFrame:", frame);
}

class AppKitTest : public ::testing::Test {
protected:
    static constexpr const char *kCounted[] = {"NSWindow", "NSView",  "NSEvent",   "NSUndoManager",
                                               "NSImage",  "NSColor", "NSMenu",    "WindowRef",
                                               "NSResponder", "NSGraphicsContext", "NSData"};
    void SetUp() override {
        ASSERT_EQ(NSApplicationLoad(), YES);
        Msg<id>("NSApplication", "sharedApplication");
        // Shared objects live for the whole process: make them before counting.
        for (const char *shared : {"whiteColor", "blackColor", "clearColor"}) Msg<id>("NSColor", shared);
        Msg<id>("NSScreen", "screens");
        for (const char *name : kCounted) before_[name] = TKVLiveObjectCount(name);
        pool_ = New("NSAutoreleasePool", "init");
    }
    void TearDown() override {
        Msg(pool_, "drain");
        for (const char *name : kCounted)
            EXPECT_EQ(TKVLiveObjectCount(name), before_[name]) << name << " objects left alive";
    }
    // A titled, closable, miniaturizable, resizable window; the caller releases it.
    static id NewWindow(NSRect content, NSUInteger style = NSTitledWindowMask | NSClosableWindowMask |
                                                           NSMiniaturizableWindowMask |
                                                           NSResizableWindowMask) {
        return New("NSWindow", "initWithContentRect:styleMask:backing:defer:", content, style,
                   (NSBackingStoreType)NSBackingStoreBuffered, (BOOL)NO);
    }

private:
    std::map<std::string, long> before_;
    id pool_ = nil;
};
