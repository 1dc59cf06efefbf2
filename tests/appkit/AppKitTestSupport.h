/* Shared by the AppKit tests: typed messages by selector name, exception capture, strings, and
   a fixture that gives every test an autorelease pool and checks that the kit's objects it made
   are all gone at the end. */
#ifndef TKV_TESTS_APPKIT_SUPPORT_H
#define TKV_TESTS_APPKIT_SUPPORT_H

#include <AppKit/AppKit.h>
#include <Carbon/Carbon.h>
#include <TKVPlatform/AppKitTesting.h>
#include <TKVPlatform/Testing.h>
#include <objc/message.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

template <class R = void, class... A> R Msg(id receiver, const char *selector, A... args) {
    return objc::Send<R, A...>(receiver, sel_registerName(selector), args...);
}
template <class R = void, class... A> R Msg(const char *className, const char *selector, A... args) {
    return objc::Send<R, A...>(objc_getClass(className), sel_registerName(selector), args...);
}

template <class R = void, class... A> R Msg(Class receiver, const char *selector, A... args) {
    return objc::Send<R, A...>(receiver, sel_registerName(selector), args...);
}

/* alloc + an initialiser, as the plug-in does it. */
template <class... A> id New(const char *className, const char *init, A... args) {
    return Msg<id>(Msg<id>(className, "alloc"), init, args...);
}

inline std::string Text(id string) {
    if (!string) return "<nil>";
    char buffer[1024];
    if (!CFStringGetCString((CFStringRef)string, buffer, sizeof buffer, kCFStringEncodingUTF8))
        return "<unreadable>";
    return buffer;
}
inline id Str(const char *utf8) { return TKVConstantString(utf8); }

/* The name of the exception `body` raised, or "" when it raised none. */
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

/* The window notifications every variant of the kit has (the live-resize ones are optional),
   by what they tell of the window. */
#define TKV_WINDOW_NOTIFICATION_NAMES(X)                                                                                 \
    X(NSWindowDidBecomeKeyNotification) X(NSWindowDidResignKeyNotification)                                              \
    X(NSWindowDidBecomeMainNotification) X(NSWindowDidResignMainNotification)                                            \
    X(NSWindowWillMoveNotification) X(NSWindowDidMoveNotification) X(NSWindowDidResizeNotification)                      \
    X(NSWindowWillMiniaturizeNotification) X(NSWindowDidMiniaturizeNotification) X(NSWindowDidDeminiaturizeNotification) \
    X(NSWindowWillBeginSheetNotification) X(NSWindowDidEndSheetNotification)                                             \
    X(NSWindowDidChangeScreenNotification) X(NSWindowDidChangeScreenProfileNotification)                                 \
    X(NSWindowDidExposeNotification) X(NSWindowDidUpdateNotification) X(NSWindowWillCloseNotification)

/* An autorelease pool for the scope: what the kit autoreleases inside it (arrays of windows,
   say, which hold them) is let go at its end. */
class ScopedPool {
public:
    ScopedPool() : pool_(New("NSAutoreleasePool", "init")) {}
    ~ScopedPool() { Msg(pool_, "drain"); }
    ScopedPool(const ScopedPool &) = delete;
    ScopedPool &operator=(const ScopedPool &) = delete;

private:
    id pool_;
};

/* A view that accepts the role of first responder, as every control that takes keys does (a
   plain NSView does not); the caller releases it. */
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
        /* Shared objects live for the whole process: make them before counting. */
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
    /* A titled, closable, miniaturizable, resizable window; the caller releases it. */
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

#endif
