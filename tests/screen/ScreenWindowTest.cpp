// Windows on the display: each window on screen is an X window at its frame, drawn by its
// views, following its frame, title, alpha, order and visibility.
#include "ScreenSupport.h"

#include <cstdio>
#include <map>

namespace {

// A view that fills its bounds with the colour given to it, through its own -drawRect:.
struct Fill {
    CGFloat red, green, blue;
};
std::map<id, Fill> &Fills() {
    static std::map<id, Fill> fills;
    return fills;
}
int &DrawCount() {
    static int count = 0;
    return count;
}
Class FillViewClass() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSView"), "ScreenFillView", 0);
        objc::AddMethod(made, "drawRect:", +[](objc_object *self, SEL, NSRect) {
            ++DrawCount();
            Fill f = Fills()[self];
            Msg(Msg<id>("NSColor", "colorWithCalibratedRed:green:blue:alpha:", f.red, f.green, f.blue, (CGFloat)1),
                "set");
            NSRectFill(Msg<NSRect>(self, "bounds"));
        });
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}
id NewFillView(NSRect frame, Fill fill) {
    id view = Msg<id>(Msg<id>(FillViewClass(), "alloc"), "initWithFrame:", frame);
    Fills()[view] = fill;
    return view;
}

// Where a toolkit frame lies on the X screen.
struct XRect {
    int x, y, width, height;
};
XRect OnX(NSRect frame) {
    return {(int)frame.origin.x, kScreenHeight - (int)(frame.origin.y + frame.size.height), (int)frame.size.width,
            (int)frame.size.height};
}

class ScreenWindowTest : public ScreenTest {
protected:
    void TearDown() override {
        Fills().clear();
        DrawCount() = 0;
        ScreenTest::TearDown();
    }
    // A titled window with this content rectangle and title, on screen (the caller releases it).
    id ShownWindow(NSRect content, const char *title) {
        id w = NewWindow(content);
        Msg(w, "setTitle:", Str(title));
        Msg(w, "makeKeyAndOrderFront:", (id)nil);
        return w;
    }
};

TEST_F(ScreenWindowTest, TheViewsColoursShowWhereTheyAreOnTheScreen) {
    // Content at (100, 200), 300 by 200: a red content view with a blue subview at (20, 30) in
    // it, 50 by 40; the title bar above the content shows the window's background.
    id w = ShownWindow(NSMakeRect(100, 200, 300, 200), "colours");
    id content = NewFillView(NSMakeRect(0, 0, 300, 200), {1, 0, 0});
    id inner = NewFillView(NSMakeRect(20, 30, 50, 40), {0, 0, 1});
    Msg(content, "addSubview:", inner);
    Msg(w, "setContentView:", content);
    Msg(w, "setBackgroundColor:", Msg<id>("NSColor", "colorWithCalibratedRed:green:blue:alpha:", (CGFloat)0,
                                          (CGFloat)1, (CGFloat)0, (CGFloat)1));
    Msg(content, "setNeedsDisplay:", (BOOL)YES);
    Settle();
    ASSERT_GT(DrawCount(), 0) << "the display pass did not draw the views";
    const int top = kScreenHeight - (200 + 200);  // the content's top edge on X
    struct Case {
        const char *where;
        int x, y;
        unsigned long colour;
    } cases[] = {
        {"content, near its top-left corner", 105, top + 5, 0xFF0000},
        {"content, near its bottom-right corner", 395, top + 195, 0xFF0000},
        {"subview, its middle", 100 + 45, kScreenHeight - (200 + 30 + 20), 0x0000FF},
        {"subview, just inside its bottom-left corner", 121, kScreenHeight - (200 + 31), 0x0000FF},
        {"content, just left of the subview", 118, kScreenHeight - (200 + 50), 0xFF0000},
        {"title bar: the window's background", 250, top - (int)TKV_TITLE_BAR_HEIGHT / 2, 0x00FF00},
        {"outside the window: the bare screen", 90, top + 5, 0x000000},
        {"below the window: the bare screen", 250, top + 205, 0x000000},
    };
    for (const Case &c : cases) EXPECT_EQ(PixelAt(c.x, c.y), c.colour) << c.where << " (" << c.x << ", " << c.y << ")";
    Msg(inner, "release");
    Msg(content, "release");
    Msg(w, "release");
}

TEST_F(ScreenWindowTest, ADisplayPassRedrawsOnlyWhatNeedsDisplay) {
    id w = ShownWindow(NSMakeRect(100, 100, 200, 100), "redraw");
    id content = NewFillView(NSMakeRect(0, 0, 200, 100), {1, 0, 0});
    Msg(w, "setContentView:", content);
    Msg(w, "display");
    Settle();
    int drawn = DrawCount();
    EXPECT_EQ(PixelAt(150, kScreenHeight - 150), 0xFF0000ul);
    Settle();
    EXPECT_EQ(DrawCount(), drawn) << "a pass with nothing to display drew";
    Fills()[content] = {0, 0, 1};
    EXPECT_EQ(PixelAt(150, kScreenHeight - 150), 0xFF0000ul) << "shown before the view was marked";
    Msg(content, "setNeedsDisplay:", (BOOL)YES);
    Settle();
    EXPECT_EQ(DrawCount(), drawn + 1);
    EXPECT_EQ(PixelAt(150, kScreenHeight - 150), 0x0000FFul);
    Msg(content, "release");
    Msg(w, "release");
}

TEST_F(ScreenWindowTest, WhatTheDisplayLosesComesBackFromTheWindowsBackingWithoutRedrawing) {
    id w = ShownWindow(NSMakeRect(100, 100, 200, 100), "exposed");
    id content = NewFillView(NSMakeRect(0, 0, 200, 100), {1, 0, 0});
    Msg(w, "setContentView:", content);
    Msg(w, "display");
    Settle();
    const int x = 150, y = kScreenHeight - 150;
    ASSERT_EQ(PixelAt(x, y), 0xFF0000ul);
    int drawn = DrawCount();
    // Another client's window covers part of it, then goes.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(x_, DefaultScreen(x_));
    Window cover = XCreateWindow(x_, DefaultRootWindow(x_), x - 20, y - 20, 40, 40, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(x_, cover);
    XSync(x_, False);
    EXPECT_EQ(PixelAt(x, y), 0xFFFFFFul) << "covered";
    XDestroyWindow(x_, cover);
    XSync(x_, False);
    Settle();
    EXPECT_EQ(PixelAt(x, y), 0xFF0000ul) << "uncovered";
    EXPECT_EQ(DrawCount(), drawn) << "the views drew again for what the backing already had";
    Msg(content, "release");
    Msg(w, "release");
}

TEST_F(ScreenWindowTest, TheXWindowFollowsTheFrame) {
    id w = ShownWindow(NSMakeRect(100, 200, 300, 200), "moving");
    Settle();
    Window x = XWindowTitled("moving");
    ASSERT_NE(x, 0u);
    NSRect frames[] = {
        NSMakeRect(100, 200, 300, 222),  // as made: content plus the title bar
        NSMakeRect(400, 50, 300, 222),  // moved
        NSMakeRect(400, 50, 500, 322),  // grown, right and up
        NSMakeRect(0, 900 - 100, 80, 100),  // at the screen's top-left corner
        NSMakeRect(-50, -20, 200, 150),  // partly off the screen's bottom-left
    };
    for (NSRect frame : frames) {
        Msg(w, "setFrame:display:", frame, (BOOL)YES);
        Settle();
        Geometry g = GeometryOf(x);
        XRect want = OnX(frame);
        EXPECT_EQ(g.x, want.x) << frame;
        EXPECT_EQ(g.y, want.y) << frame;
        EXPECT_EQ(g.width, want.width) << frame;
        EXPECT_EQ(g.height, want.height) << frame;
    }
    Msg(w, "release");
}

TEST_F(ScreenWindowTest, MovedOrResizedOnTheDisplayTheWindowTakesItsNewFrame) {
    REQUIRE_XDOTOOL();
    ScopedPool pool;
    id w = ShownWindow(NSMakeRect(100, 200, 300, 200), "moved by the user");
    id content = NewFillView(NSMakeRect(0, 0, 300, 200), {1, 0, 0});
    Msg(content, "setAutoresizingMask:", (NSUInteger)(NSViewWidthSizable | NSViewHeightSizable));
    Msg(w, "setContentView:", content);
    Settle();
    Window x = XWindowTitled("moved by the user");
    ASSERT_NE(x, 0u);
    char id[32];
    std::snprintf(id, sizeof id, "%lu", x);
    ASSERT_EQ(Xdotool(std::string("windowmove --sync ") + id + " 500 300"), 0);
    ASSERT_TRUE(TurnUntil([&] { return Msg<NSRect>(w, "frame").origin.x == 500; }));
    EXPECT_EQ(Msg<NSRect>(w, "frame"), NSMakeRect(500, kScreenHeight - 300 - 222, 300, 222));
    ASSERT_EQ(Xdotool(std::string("windowsize --sync ") + id + " 400 322"), 0);
    ASSERT_TRUE(TurnUntil([&] { return Msg<NSRect>(w, "frame").size.width == 400; }));
    EXPECT_EQ(Msg<NSRect>(w, "frame"), NSMakeRect(500, kScreenHeight - 300 - 322, 400, 322)) << "the top edge stays";
    EXPECT_EQ(Msg<NSRect>(content, "frame"), NSMakeRect(0, 0, 400, 300)) << "the content view follows";
    Settle();
    EXPECT_EQ(PixelAt(500 + 390, 300 + 310), 0xFF0000ul) << "the grown part is drawn";
    Geometry g = GeometryOf(x);
    EXPECT_EQ(g.x, 500);
    EXPECT_EQ(g.y, 300);
    Msg(content, "release");
    Msg(w, "release");
}

TEST_F(ScreenWindowTest, TitleAndAlphaFollow) {
    id w = ShownWindow(NSMakeRect(100, 200, 300, 200), "first title");
    Settle();
    Window x = XWindowTitled("first title");
    ASSERT_NE(x, 0u);
    Msg(w, "setTitle:", Str("Grüße, ½"));
    Settle();
    EXPECT_EQ(Property(x, "WM_NAME"), "Grüße, ½");
    EXPECT_EQ(Property(x, "_NET_WM_NAME"), "Grüße, ½");
    EXPECT_EQ(Property(x, "_NET_WM_WINDOW_OPACITY"), "") << "an opaque window has no opacity";
    struct Case {
        CGFloat alpha;
        std::string opacity;
    } cases[] = {{0.5f, std::to_string((unsigned long)(0.5 * 0xFFFFFFFFu))}, {0, "0"}, {1, ""}};
    for (const Case &c : cases) {
        Msg(w, "setAlphaValue:", c.alpha);
        Settle();
        EXPECT_EQ(Property(x, "_NET_WM_WINDOW_OPACITY"), c.opacity) << "alpha " << c.alpha;
    }
    Msg(w, "release");
}

TEST_F(ScreenWindowTest, ABorderlessWindowAsksTheWindowManagerForNoFrame) {
    id w = ShownWindow(NSMakeRect(100, 200, 300, 200), "framed");
    Settle();
    Window x = XWindowTitled("framed");
    ASSERT_NE(x, 0u);
    EXPECT_EQ(Property(x, "_MOTIF_WM_HINTS"), "");
    Msg(w, "setStyleMask:", (NSUInteger)NSBorderlessWindowMask);
    Settle();
    EXPECT_EQ(Property(x, "_MOTIF_WM_HINTS"), "2,0,0,0,0") << "decorations given, and none";
    EXPECT_EQ(GeometryOf(x).height, 222) << "the frame stays; the content takes the title bar's place";
    Msg(w, "setStyleMask:", (NSUInteger)(NSTitledWindowMask | NSClosableWindowMask));
    Settle();
    EXPECT_EQ(Property(x, "_MOTIF_WM_HINTS"), "");
    Msg(w, "release");
}

TEST_F(ScreenWindowTest, VisibilityFollowsOrderingOutMiniaturizingAndClosing) {
    id w = ShownWindow(NSMakeRect(100, 200, 300, 200), "visibility");
    Msg(w, "setReleasedWhenClosed:", (BOOL)NO);
    Settle();
    Window x = XWindowTitled("visibility");
    ASSERT_NE(x, 0u);
    EXPECT_TRUE(GeometryOf(x).viewable);
    struct Step {
        const char *message;
        bool viewable;
    } steps[] = {
        {"orderOut:", false}, {"orderFront:", true}, {"miniaturize:", false},
        {"deminiaturize:", true}, {"close", false}, {"makeKeyAndOrderFront:", true},
    };
    {
        ScopedPool pool;  // what the steps autorelease goes before the X window is looked for
        for (const Step &s : steps) {
        if (std::string(s.message).back() == ':')
            Msg(w, s.message, (id)nil);
        else
            Msg(w, s.message);
        Settle();
        EXPECT_EQ(GeometryOf(x).viewable, s.viewable) << s.message;
        }
    }
    Msg(w, "release");
    Settle();
    EXPECT_EQ(XWindowTitled("visibility"), 0u) << "the X window outlived its toolkit window";
}

// The test plays a window manager: it owns the screen's WM_S selection, hears the requests sent
// to the root window, and sets WM_STATE as a window manager does when the user iconifies or
// restores a window.
class ScreenUnderAWindowManagerTest : public ScreenWindowTest {
protected:
    void BecomeWindowManager() {
        manager_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 1, 1, 0, 0, 0);
        std::string selection = "WM_S" + std::to_string(DefaultScreen(x_));
        XSetSelectionOwner(x_, XInternAtom(x_, selection.c_str(), False), manager_, CurrentTime);
        XSelectInput(x_, DefaultRootWindow(x_), SubstructureNotifyMask);
        XSync(x_, False);
    }
    // The state a client asked for with WM_CHANGE_STATE since the last look (-1: none).
    long RequestedState(Window w) {
        long state = -1;
        XEvent e;
        while (XCheckTypedEvent(x_, ClientMessage, &e))
            if (e.xclient.window == w && e.xclient.message_type == XInternAtom(x_, "WM_CHANGE_STATE", False))
                state = e.xclient.data.l[0];
        return state;
    }
    void SetWindowManagerState(Window w, long state) {
        Atom wmState = XInternAtom(x_, "WM_STATE", False);
        long value[2] = {state, 0};
        XChangeProperty(x_, w, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char *>(value), 2);
        XSync(x_, False);
    }
    Window manager_ = 0;
};

TEST_F(ScreenUnderAWindowManagerTest, MiniaturizingIconifiesAndTheUsersIconifyingAndRestoringAreFollowed) {
    id w = ShownWindow(NSMakeRect(100, 200, 300, 200), "managed");
    Settle();
    Window x = XWindowTitled("managed");
    ASSERT_NE(x, 0u);
    BecomeWindowManager();
    Msg(w, "miniaturize:", (id)nil);
    Settle();
    XSync(x_, False);
    EXPECT_EQ(RequestedState(x), IconicState) << "the window manager is asked to keep it as an icon";
    EXPECT_TRUE(GeometryOf(x).viewable) << "not withdrawn: the (pretend) window manager has not acted";
    // The user restores it.
    SetWindowManagerState(x, NormalState);
    ASSERT_TRUE(TurnUntil([&] { return !Msg<BOOL>(w, "isMiniaturized"); }));
    EXPECT_TRUE(Msg<BOOL>(w, "isVisible"));
    // The user iconifies it.
    XUnmapWindow(x_, x);
    SetWindowManagerState(x, IconicState);
    ASSERT_TRUE(TurnUntil([&] { return Msg<BOOL>(w, "isMiniaturized") == YES; }));
    EXPECT_FALSE(Msg<BOOL>(w, "isVisible"));
    Settle();
    XSync(x_, False);
    EXPECT_EQ(RequestedState(x), -1) << "already an icon: nothing more to ask";
    // Ordered out rather than miniaturized, it is withdrawn even under a window manager.
    Msg(w, "deminiaturize:", (id)nil);
    Settle();
    EXPECT_TRUE(GeometryOf(x).viewable);
    Msg(w, "orderOut:", (id)nil);
    Settle();
    EXPECT_FALSE(GeometryOf(x).viewable);
    Msg(w, "release");
}

TEST_F(ScreenWindowTest, TheStackingOrderIsTheWindowOrder) {
    id a = ShownWindow(NSMakeRect(100, 100, 200, 100), "a");
    id b = ShownWindow(NSMakeRect(150, 150, 200, 100), "b");
    id c = ShownWindow(NSMakeRect(200, 200, 200, 100), "c");
    Settle();
    Window xa = XWindowTitled("a"), xb = XWindowTitled("b"), xc = XWindowTitled("c");
    auto order = [&] {  // bottom to top, by title
        std::string names;
        for (Window w : Stack()) names += w == xa ? "a" : w == xb ? "b" : w == xc ? "c" : "";
        return names;
    };
    EXPECT_EQ(order(), "abc");
    Msg(a, "orderFront:", (id)nil);
    Settle();
    EXPECT_EQ(order(), "bca");
    Msg(a, "orderBack:", (id)nil);
    Settle();
    EXPECT_EQ(order(), "abc");
    Msg(a, "setLevel:", (NSInteger)NSFloatingWindowLevel);  // a higher level is in front
    Settle();
    EXPECT_EQ(order(), "bca");
    Msg(c, "orderFront:", (id)nil);
    Settle();
    EXPECT_EQ(order(), "bca") << "a normal window ordered front stays behind a floating one";
    for (id w : {a, b, c}) Msg(w, "release");
}

TEST_F(ScreenWindowTest, AnXWindowDestroyedByAnotherClientCostsOnlyItsRequests) {
    id w = ShownWindow(NSMakeRect(100, 100, 200, 100), "destroyed elsewhere");
    Settle();
    Window x = XWindowTitled("destroyed elsewhere");
    ASSERT_NE(x, 0u);
    XDestroyWindow(x_, x);
    XSync(x_, False);
    // Every request on the gone window fails at the server; none of them may end the process.
    Msg(w, "setFrameOrigin:", NSMakePoint(300, 300));
    Msg(w, "setTitle:", Str("still here"));
    Msg(w, "setAlphaValue:", (CGFloat)0.5f);
    Msg(w, "display");
    Msg(w, "orderOut:", (id)nil);
    Msg(w, "orderFront:", (id)nil);
    Settle();
    EXPECT_TRUE(Msg<BOOL>(w, "isVisible"));
    Msg(w, "release");
    Settle();
}

TEST_F(ScreenWindowTest, AnExceptionWhileDrawingIsReportedAndTheLoopGoesOn) {
    // The first drawing raises; the second takes the window off the screen, which ends the run.
    static int draws;
    draws = 0;
    Class raising = objc_allocateClassPair(objc_getClass("NSView"), "ScreenRaisingView", 0);
    objc::AddMethod(raising, "drawRect:", +[](objc_object *self, SEL, NSRect) {
        if (++draws == 1)
            Msg(Msg<id>("NSException", "exceptionWithName:reason:userInfo:", Str("NSInternalInconsistencyException"),
                        Str("the first drawing fails"), (id)nil),
                "raise");
        Msg(Msg<id>(self, "window"), "orderOut:", (id)nil);
    });
    objc_registerClassPair(raising);
    id w = ShownWindow(NSMakeRect(100, 100, 200, 100), "raising");
    id view = Msg<id>(Msg<id>(raising, "alloc"), "initWithFrame:", NSMakeRect(0, 0, 200, 100));
    Msg(w, "setContentView:", view);
    ::testing::internal::CaptureStderr();
    int status = TKVScreenRunUntilLastWindowCloses();
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(said, "*** uncaught exception in the event loop: NSInternalInconsistencyException: the first drawing "
                    "fails\n");
    Msg(view, "release");
    Msg(w, "release");
}

}  // namespace
