// NSWindow as a Cocoa programmer relies on it: frame and content geometry, size constraints,
// ordering with key and main status, closing, miniaturizing, zooming, the Carbon window
// reference, the first responder and the window's undo manager.
#include "AppKitTestSupport.h"

#include <cfloat>

namespace {

class WindowTest : public AppKitTest {};

constexpr NSUInteger kAllButtons =
    NSTitledWindowMask | NSClosableWindowMask | NSMiniaturizableWindowMask | NSResizableWindowMask;

struct FrameCase {
    NSUInteger style;
    NSRect content;
    NSRect frame;
};

TEST_F(WindowTest, FrameIsContentPlusTitleBarForTitledWindowsOnly) {
    const FrameCase cases[] = {
        {NSTitledWindowMask, NSMakeRect(100, 200, 300, 150), NSMakeRect(100, 200, 300, 172)},
        {kAllButtons, NSMakeRect(-50, 10.5f, 640, 480), NSMakeRect(-50, 10.5f, 640, 502)},
        {NSBorderlessWindowMask, NSMakeRect(100, 200, 300, 150), NSMakeRect(100, 200, 300, 150)},
        {NSClosableWindowMask | NSResizableWindowMask, NSMakeRect(0, 0, 10, 10), NSMakeRect(0, 0, 10, 10)},
    };
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(c.style);
        Owned w(NewWindow(c.content, c.style));
        EXPECT_EQ(Msg<NSRect>(w, "frame"), c.frame);
        EXPECT_EQ(Msg<NSRect>(w, "contentRectForFrameRect:", c.frame), c.content);
        EXPECT_EQ(Msg<NSRect>(w, "frameRectForContentRect:", c.content), c.frame);
        EXPECT_EQ(Msg<NSRect>("NSWindow", "frameRectForContentRect:styleMask:", c.content, c.style), c.frame);
        EXPECT_EQ(Msg<NSRect>("NSWindow", "contentRectForFrameRect:styleMask:", c.frame, c.style), c.content);
        EXPECT_EQ(Msg<NSUInteger>(w, "styleMask"), c.style);
        // The content view fills the content area in window coordinates.
        id view = Msg<id>(w, "contentView");
        ASSERT_NE(view, nil);
        EXPECT_EQ(Msg<NSRect>(view, "frame"), NSMakeRect(0, 0, c.content.size.width, c.content.size.height));
        EXPECT_EQ(Msg<id>(view, "window"), w);
    }
}

TEST_F(WindowTest, FrameSettersMoveAndSizeAsDocumented) {
    Owned w(NewWindow(NSMakeRect(100, 100, 200, 100)));  // frame (100, 100, 200, 122)

    Msg(w, "setFrameTopLeftPoint:", NSMakePoint(10, 500));
    EXPECT_EQ(Msg<NSRect>(w, "frame"), NSMakeRect(10, 378, 200, 122)) << "top edge at y = 500, size kept";

    Msg(w, "setFrameOrigin:", NSMakePoint(-5, 7));
    EXPECT_EQ(Msg<NSRect>(w, "frame"), NSMakeRect(-5, 7, 200, 122));

    Msg(w, "setFrame:display:", NSMakeRect(1, 2, 300, 400), (BOOL)YES);
    EXPECT_EQ(Msg<NSRect>(w, "frame"), NSMakeRect(1, 2, 300, 400));
    EXPECT_EQ(Msg<NSRect>(Msg<id>(w, "contentView"), "frame"), NSMakeRect(0, 0, 300, 378))
        << "the content view follows the frame";

    Msg(w, "setContentSize:", NSMakeSize(50, 60));
    EXPECT_EQ(Msg<NSRect>(w, "frame"), NSMakeRect(1, 2, 50, 82)) << "origin kept, title bar added";
}

TEST_F(WindowTest, SizeLimitsConstrainSetContentSizeButNotSetFrame) {
    Owned w(NewWindow(NSMakeRect(0, 0, 200, 100)));
    Msg(w, "setContentMinSize:", NSMakeSize(150, 80));
    Msg(w, "setContentMaxSize:", NSMakeSize(400, 300));

    Msg(w, "setContentSize:", NSMakeSize(10, 10));
    EXPECT_EQ(Msg<NSRect>(w, "frame").size, NSMakeSize(150, 102));
    Msg(w, "setContentSize:", NSMakeSize(1000, 1000));
    EXPECT_EQ(Msg<NSRect>(w, "frame").size, NSMakeSize(400, 322));

    Msg(w, "setFrame:display:", NSMakeRect(0, 0, 10, 10), (BOOL)NO);
    EXPECT_EQ(Msg<NSRect>(w, "frame"), NSMakeRect(0, 0, 10, 10)) << "setFrame:display: is not constrained";
}

TEST_F(WindowTest, FrameAndContentSizeLimitsAreTwoViewsOfOneConstraint) {
    Owned w(NewWindow(NSMakeRect(0, 0, 200, 100)));
    EXPECT_EQ(Msg<NSSize>(w, "maxSize"), NSMakeSize(FLT_MAX, FLT_MAX)) << "unlimited by default";

    Msg(w, "setMinSize:", NSMakeSize(120, 90));
    EXPECT_EQ(Msg<NSSize>(w, "minSize"), NSMakeSize(120, 90));
    EXPECT_EQ(Msg<NSSize>(w, "contentMinSize"), NSMakeSize(120, 68));

    Msg(w, "setContentMaxSize:", NSMakeSize(500, 400));
    EXPECT_EQ(Msg<NSSize>(w, "contentMaxSize"), NSMakeSize(500, 400));
    EXPECT_EQ(Msg<NSSize>(w, "maxSize"), NSMakeSize(500, 422));

    Msg(w, "setContentMinSize:", NSMakeSize(10, 20));
    EXPECT_EQ(Msg<NSSize>(w, "minSize"), NSMakeSize(10, 42)) << "the content form replaces the frame form";

    Owned borderless(NewWindow(NSMakeRect(0, 0, 200, 100), NSBorderlessWindowMask));
    Msg(borderless, "setMinSize:", NSMakeSize(33, 44));
    EXPECT_EQ(Msg<NSSize>(borderless, "contentMinSize"), NSMakeSize(33, 44));
}

TEST_F(WindowTest, AspectRatioAndResizeIncrementsCancelEachOther) {
    struct Step {
        const char *setter;
        NSSize value;
        const char *getter;
        NSSize expected;
    };
    // Each row sets a value, then reads one attribute (possibly the other of the pair).
    const Step steps[] = {
        {"setResizeIncrements:", {5, 7}, "resizeIncrements", {5, 7}},
        {"setAspectRatio:", {4, 3}, "aspectRatio", {4, 3}},
        {"setAspectRatio:", {4, 3}, "resizeIncrements", {1, 1}},
        {"setResizeIncrements:", {2, 2}, "aspectRatio", {0, 0}},
        {"setContentResizeIncrements:", {8, 9}, "contentResizeIncrements", {8, 9}},
        {"setContentAspectRatio:", {16, 9}, "contentAspectRatio", {16, 9}},
        {"setContentAspectRatio:", {16, 9}, "contentResizeIncrements", {1, 1}},
        {"setContentResizeIncrements:", {3, 3}, "contentAspectRatio", {0, 0}},
    };
    Owned w(NewWindow(NSMakeRect(0, 0, 200, 100)));
    EXPECT_EQ(Msg<NSSize>(w, "resizeIncrements"), NSMakeSize(1, 1));
    EXPECT_EQ(Msg<NSSize>(w, "contentAspectRatio"), NSMakeSize(0, 0));
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.setter) + " then " + s.getter);
        Msg(w, s.setter, s.value);
        EXPECT_EQ(Msg<NSSize>(w, s.getter), s.expected);
    }
}

TEST_F(WindowTest, ConversionsBetweenScreenAndWindowCoordinatesUseTheFrameOrigin) {
    Owned w(NewWindow(NSMakeRect(100, 50, 200, 100)));
    EXPECT_EQ(Msg<NSPoint>(w, "convertScreenToBase:", NSMakePoint(110, 70)), NSMakePoint(10, 20));
    EXPECT_EQ(Msg<NSPoint>(w, "convertBaseToScreen:", NSMakePoint(10, 20)), NSMakePoint(110, 70));
}

TEST_F(WindowTest, CenterPlacesTheWindowOnTheScreenCentredHorizontally) {
    Owned w(NewWindow(NSMakeRect(5000, 5000, 400, 300)));
    Msg(w, "center");
    NSRect frame = Msg<NSRect>(w, "frame");
    NSRect visible = Msg<NSRect>(Msg<id>("NSScreen", "mainScreen"), "visibleFrame");
    EXPECT_EQ(frame.size, NSMakeSize(400, 322));
    EXPECT_EQ(frame.origin.x, (visible.size.width - 400) / 2);
    EXPECT_GE(frame.origin.y, (visible.size.height - 322) / 2) << "at or above the middle";
    EXPECT_LE(frame.origin.y + frame.size.height, visible.origin.y + visible.size.height);
}

TEST_F(WindowTest, OrderingDecidesVisibilityAndKeyAndMainStatus) {
    Owned a(NewWindow(NSMakeRect(0, 0, 100, 100)));
    Owned b(NewWindow(NSMakeRect(0, 0, 100, 100)));
    Owned panel(NewWindow(NSMakeRect(0, 0, 100, 100), NSBorderlessWindowMask));
    EXPECT_EQ(Msg<BOOL>(a, "isVisible"), NO);

    Msg(a, "makeKeyAndOrderFront:", a);
    EXPECT_EQ(Msg<BOOL>(a, "isVisible"), YES);
    EXPECT_EQ(Msg<BOOL>(a, "isKeyWindow"), YES);
    EXPECT_EQ(Msg<BOOL>(a, "isMainWindow"), YES);

    Msg(b, "orderBack:", b);
    EXPECT_EQ(Msg<BOOL>(b, "isVisible"), YES);
    EXPECT_EQ(Msg<BOOL>(b, "isKeyWindow"), NO) << "ordering alone does not make a window key";

    Msg(b, "makeKeyAndOrderFront:", b);
    EXPECT_EQ(Msg<BOOL>(b, "isKeyWindow"), YES);
    EXPECT_EQ(Msg<BOOL>(a, "isKeyWindow"), NO) << "only one key window";
    EXPECT_EQ(Msg<BOOL>(a, "isMainWindow"), NO);
    EXPECT_EQ(Msg<id>(NSApp, "keyWindow"), b);

    Msg(panel, "makeKeyAndOrderFront:", panel);
    EXPECT_EQ(Msg<BOOL>(panel, "isVisible"), YES);
    EXPECT_EQ(Msg<BOOL>(panel, "isKeyWindow"), NO) << "a borderless window cannot become key";
    EXPECT_EQ(Msg<BOOL>(b, "isKeyWindow"), YES);

    id ordered = Msg<id>(NSApp, "orderedWindows");
    ASSERT_EQ(Msg<NSUInteger>(ordered, "count"), 3u);
    EXPECT_EQ(Msg<id>(ordered, "objectAtIndex:", (NSUInteger)0), panel);
    EXPECT_EQ(Msg<id>(ordered, "objectAtIndex:", (NSUInteger)1), b);
    EXPECT_EQ(Msg<id>(ordered, "objectAtIndex:", (NSUInteger)2), a);

    Msg(b, "orderOut:", b);
    EXPECT_EQ(Msg<BOOL>(b, "isVisible"), NO);
    EXPECT_EQ(Msg<BOOL>(b, "isKeyWindow"), NO);
    EXPECT_EQ(Msg<BOOL>(a, "isKeyWindow"), YES) << "key status passes to the next window that can take it";

    Msg(a, "orderOut:", a);
    Msg(panel, "orderOut:", panel);
    Msg(b, "orderFrontRegardless");
    EXPECT_EQ(Msg<BOOL>(b, "isVisible"), YES);
    a.Release(); b.Release(); panel.Release();
    EXPECT_EQ(Msg<id>(NSApp, "keyWindow"), nil);
}

// The release comes after the current event: when the event's autorelease pool drains.
TEST_F(WindowTest, CloseReleasesOnlyWhenReleasedWhenClosed) {
    const long before = TKVLiveObjectCount("NSWindow");
    id released = NewWindow(NSMakeRect(0, 0, 100, 100));
    EXPECT_EQ(Msg<BOOL>(released, "isReleasedWhenClosed"), YES) << "Cocoa's default";
    Msg(released, "makeKeyAndOrderFront:", released);
    id event = New("NSAutoreleasePool", "init");
    Msg(released, "close");
    EXPECT_EQ(TKVLiveObjectCount("NSWindow"), before + 1) << "the window lives until the event ends";
    EXPECT_EQ(Msg<BOOL>(released, "isVisible"), NO) << "and can still be asked";
    EXPECT_EQ(Msg<id>(NSApp, "keyWindow"), nil);
    Msg(event, "drain");
    EXPECT_EQ(TKVLiveObjectCount("NSWindow"), before) << "closing gave up the creation reference";

    Owned kept(NewWindow(NSMakeRect(0, 0, 100, 100)));
    Msg(kept, "setReleasedWhenClosed:", (BOOL)NO);
    Msg(kept, "orderFront:", kept);
    Msg(kept, "close");
    EXPECT_EQ(TKVLiveObjectCount("NSWindow"), before + 1);
    EXPECT_EQ(Msg<BOOL>(kept, "isVisible"), NO);
    kept.Release();
    EXPECT_EQ(TKVLiveObjectCount("NSWindow"), before);
}

TEST_F(WindowTest, PerformActionsNeedTheirTitleBarButtonOrBeep) {
    struct Case {
        const char *action;
        NSUInteger style;
        bool acts;
    };
    const Case cases[] = {
        {"performClose:", NSTitledWindowMask | NSClosableWindowMask, true},
        {"performClose:", NSTitledWindowMask, false},
        {"performMiniaturize:", NSTitledWindowMask | NSMiniaturizableWindowMask, true},
        {"performMiniaturize:", NSTitledWindowMask, false},
        {"performZoom:", NSTitledWindowMask | NSResizableWindowMask, true},
        {"performZoom:", NSTitledWindowMask, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.acts ? " with" : " without") + " its button");
        Owned w(NewWindow(NSMakeRect(10, 10, 100, 100), c.style));
        Msg(w, "setReleasedWhenClosed:", (BOOL)NO);
        Msg(w, "makeKeyAndOrderFront:", w);
        const unsigned long beeps = TKVBeepCount();
        Msg(w, c.action, w);
        EXPECT_EQ(TKVBeepCount(), beeps + (c.acts ? 0 : 1));
        bool changed = !Msg<BOOL>(w, "isVisible") || Msg<BOOL>(w, "isZoomed");
        EXPECT_EQ(changed, c.acts);
    }
}

TEST_F(WindowTest, MiniaturizingTakesTheWindowOffScreenUntilDeminiaturized) {
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    Msg(w, "makeKeyAndOrderFront:", w);
    Msg(w, "miniaturize:", w);
    EXPECT_EQ(Msg<BOOL>(w, "isMiniaturized"), YES);
    EXPECT_EQ(Msg<BOOL>(w, "isVisible"), NO);
    EXPECT_EQ(Msg<BOOL>(w, "isKeyWindow"), NO);
    Msg(w, "deminiaturize:", w);
    EXPECT_EQ(Msg<BOOL>(w, "isMiniaturized"), NO);
    EXPECT_EQ(Msg<BOOL>(w, "isVisible"), YES);
    EXPECT_EQ(Msg<BOOL>(w, "isKeyWindow"), YES);
}

TEST_F(WindowTest, ZoomTogglesBetweenTheUserFrameAndTheScreensVisibleFrame) {
    Owned w(NewWindow(NSMakeRect(30, 40, 200, 100)));
    const NSRect user = Msg<NSRect>(w, "frame");
    const NSRect visible = Msg<NSRect>(Msg<id>("NSScreen", "mainScreen"), "visibleFrame");
    EXPECT_EQ(Msg<BOOL>(w, "isZoomed"), NO);
    Msg(w, "zoom:", w);
    EXPECT_EQ(Msg<NSRect>(w, "frame"), visible);
    EXPECT_EQ(Msg<BOOL>(w, "isZoomed"), YES);
    Msg(w, "zoom:", w);
    EXPECT_EQ(Msg<NSRect>(w, "frame"), user);
    EXPECT_EQ(Msg<BOOL>(w, "isZoomed"), NO);
}

TEST_F(WindowTest, OwnWindowRefIsMadeOnceAndReleasedWithTheWindow) {
    const long refsBefore = TKVLiveObjectCount("WindowRef");
    Owned w(NewWindow(NSMakeRect(100, 200, 300, 150)));
    auto ref = static_cast<WindowRef>(Msg<void *>(w, "windowRef"));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(Msg<void *>(w, "windowRef"), (void *)ref) << "made on the first request only";
    EXPECT_EQ(GetWindowRetainCount(ref), 1u);
    EXPECT_EQ(TKVLiveObjectCount("WindowRef"), refsBefore + 1);

    // The reference describes the content area in Carbon's top-left coordinates.
    Rect bounds{};
    ASSERT_EQ(GetWindowBounds(ref, kWindowContentRgn, &bounds), noErr);
    EXPECT_EQ(bounds.left, 100);
    EXPECT_EQ(bounds.right, 400);
    EXPECT_EQ(bounds.bottom, 900 - 200);
    EXPECT_EQ(bounds.top, 900 - 350);

    w.Release();
    EXPECT_EQ(TKVLiveObjectCount("WindowRef"), refsBefore);
}

// Cocoa's documented rule: initWithWindowRef: does not retain the reference; it takes over the
// one the caller took and releases it on dealloc.
TEST_F(WindowTest, WindowFromWindowRefTakesOverTheCallersRetainAndItsBounds) {
    Rect content{100, 50, 400, 350};  // top, left, bottom, right
    WindowRef ref = nullptr;
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &content, &ref), noErr);
    ASSERT_EQ(GetWindowRetainCount(ref), 1u);

    RetainWindow(ref);
    Owned w(New("NSWindow", "initWithWindowRef:", (void *)ref));
    ASSERT_NE(w, nil);
    EXPECT_EQ(GetWindowRetainCount(ref), 2u) << "no retain of its own";
    EXPECT_EQ(Msg<void *>(w, "windowRef"), (void *)ref);
    EXPECT_EQ(Msg<NSRect>(w, "contentRectForFrameRect:", Msg<NSRect>(w, "frame")),
              NSMakeRect(50, 900 - 400, 300, 300))
        << "Carbon's top-left bounds in the kit's bottom-left screen coordinates";
    EXPECT_EQ(Msg<NSUInteger>(w, "styleMask"), kAllButtons);

    // The same reference again: the same window, and the counts stay balanced.
    RetainWindow(ref);
    Owned again(New("NSWindow", "initWithWindowRef:", (void *)ref));
    EXPECT_EQ(again, w);
    EXPECT_EQ(GetWindowRetainCount(ref), 2u);
    again.Release();

    w.Release();
    EXPECT_EQ(GetWindowRetainCount(ref), 1u) << "the window released the reference it took over";
    ReleaseWindow(ref);

    const long windows = TKVLiveObjectCount("NSWindow");
    EXPECT_EQ(New("NSWindow", "initWithWindowRef:", (void *)nullptr), nil);
    EXPECT_EQ(TKVLiveObjectCount("NSWindow"), windows) << "the allocated window was freed";
}

TEST_F(WindowTest, AWindowsOwnRefLeadsBackToTheWindow) {
    Owned w(NewWindow(NSMakeRect(10, 10, 100, 100)));
    auto ref = static_cast<WindowRef>(Msg<void *>(w, "windowRef"));
    RetainWindow(ref);  // what a caller of initWithWindowRef: does
    Owned same(New("NSWindow", "initWithWindowRef:", (void *)ref));
    EXPECT_EQ(same, w);
    EXPECT_EQ(GetWindowRetainCount(ref), 1u);
}

TEST_F(WindowTest, FirstResponderFollowsTheResponderProtocol) {
    static Class refusing = [] {
        Class cls = objc_allocateClassPair(objc_getClass("NSView"), "TKVTestRefusingView", 0);
        objc::AddMethod(cls, "acceptsFirstResponder", +[](objc_object *, SEL) -> BOOL { return YES; });
        objc::AddMethod(cls, "becomeFirstResponder", +[](objc_object *, SEL) -> BOOL { return NO; });
        objc_registerClassPair(cls);
        return cls;
    }();
    Owned w(NewWindow(NSMakeRect(0, 0, 200, 100)));
    id content = Msg<id>(w, "contentView");
    Owned field(NewAcceptingView(NSMakeRect(10, 10, 50, 20)));
    Owned stubborn(Msg<id>(Msg<id>(refusing, "alloc"), "initWithFrame:", NSMakeRect(0, 0, 5, 5)));
    Msg(content, "addSubview:", field);
    Msg(content, "addSubview:", stubborn);

    EXPECT_EQ(Msg<id>(w, "firstResponder"), w) << "the window itself at first";
    EXPECT_EQ(Msg<BOOL>(w, "makeFirstResponder:", field), YES);
    EXPECT_EQ(Msg<id>(w, "firstResponder"), field);
    EXPECT_EQ(Msg<BOOL>(w, "makeFirstResponder:", stubborn), YES) << "Cocoa answers YES even for a refusal";
    EXPECT_EQ(Msg<id>(w, "firstResponder"), w) << "a refusal leaves the window as first responder";

    EXPECT_EQ(Msg<BOOL>(w, "makeFirstResponder:", field), YES);
    Msg(field, "removeFromSuperview");
    EXPECT_EQ(Msg<id>(w, "firstResponder"), w) << "a view that leaves the window stops being first responder";

    EXPECT_EQ(Msg<BOOL>(w, "makeFirstResponder:", (id)nil), YES);
    EXPECT_EQ(Msg<id>(w, "firstResponder"), w);
}

TEST_F(WindowTest, ContentViewIsOwnedAndJoinsTheResponderChain) {
    Owned w(NewWindow(NSMakeRect(0, 0, 200, 100)));
    Owned view(New("NSView", "initWithFrame:", NSMakeRect(1, 2, 3, 4)));
    const unsigned long count = TKVRetainCount(view);
    Msg(w, "setContentView:", view);
    EXPECT_EQ(TKVRetainCount(view), count + 1);
    EXPECT_EQ(Msg<NSRect>(view, "frame"), NSMakeRect(0, 0, 200, 100)) << "resized to the content area";
    EXPECT_EQ(Msg<id>(view, "window"), w);
    EXPECT_EQ(Msg<id>(view, "nextResponder"), w);

    Msg(w, "setContentView:", (id)nil);
    EXPECT_EQ(TKVRetainCount(view), count);
    EXPECT_EQ(Msg<id>(view, "window"), nil);
    EXPECT_EQ(Msg<id>(view, "nextResponder"), nil);
    EXPECT_EQ(RaisedName([&] { Msg(w, "setContentView:", Msg<id>("NSScreen", "mainScreen")); }),
              "NSInvalidArgumentException");
}

TEST_F(WindowTest, WindowAnswersItsOwnUndoManagerForItsViews) {
    Owned w(NewWindow(NSMakeRect(0, 0, 200, 100)));
    id manager = Msg<id>(w, "undoManager");
    ASSERT_NE(manager, nil);
    EXPECT_EQ(Msg<id>(w, "undoManager"), manager) << "made once";
    Owned view(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10)));
    EXPECT_EQ(Msg<id>(view, "undoManager"), nil) << "a view outside any window has none";
    Msg(Msg<id>(w, "contentView"), "addSubview:", view);
    EXPECT_EQ(Msg<id>(view, "undoManager"), manager) << "found through the responder chain";
}

TEST_F(WindowTest, TitleNumberAndScreen) {
    Owned a(NewWindow(NSMakeRect(0, 0, 100, 100)));
    Owned b(NewWindow(NSMakeRect(-5000, -5000, 100, 100)));
    EXPECT_EQ(Text(Msg<id>(a, "title")), "");
    Msg(a, "setTitle:", Str("Report"));
    EXPECT_EQ(Text(Msg<id>(a, "title")), "Report");
    EXPECT_EQ(RaisedName([&] { Msg(a, "setTitle:", (id)nil); }), "NSInvalidArgumentException");
    EXPECT_GT(Msg<NSInteger>(a, "windowNumber"), 0);
    EXPECT_NE(Msg<NSInteger>(a, "windowNumber"), Msg<NSInteger>(b, "windowNumber"));
    EXPECT_EQ(Msg<id>(a, "screen"), Msg<id>("NSScreen", "mainScreen"));
    EXPECT_EQ(Msg<id>(b, "screen"), nil) << "entirely off the screen";
}

TEST_F(WindowTest, BadArgumentsRaiseWithoutLeaking) {
    const long before = TKVLiveObjectCount("NSWindow");
    EXPECT_EQ(RaisedName([] {
                  New("NSWindow", "initWithContentRect:styleMask:backing:defer:", NSMakeRect(0, 0, 10, 10),
                      (NSUInteger)NSTitledWindowMask, (NSBackingStoreType)7, (BOOL)NO);
              }),
              "NSInvalidArgumentException");
    EXPECT_EQ(RaisedName([] {
                  New("NSWindow", "initWithContentRect:styleMask:backing:defer:",
                      NSMakeRect(0, 0, 1.0f / 0.0f, 10), (NSUInteger)NSTitledWindowMask,
                      (NSBackingStoreType)NSBackingStoreBuffered, (BOOL)NO);
              }),
              "NSInvalidArgumentException");
    EXPECT_EQ(TKVLiveObjectCount("NSWindow"), before);
}

}  // namespace
