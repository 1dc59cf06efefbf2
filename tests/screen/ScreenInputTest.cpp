// The display's input, made by xdotool as a user's hands make it, reaches the kit as events in
// the application's queue: the view under the pointer, the first responder, the key window.
#include "ScreenSupport.h"

#include <sstream>

namespace {

// What one event carried, as a spy received it.
struct Seen {
    std::string receiver, message;
    NSEventType type;
    NSPoint location;
    NSInteger clickCount = -1, buttonNumber = -1;
    NSUInteger flags;
    std::string characters, unmodified;
    unsigned short keyCode = 0;
    CGFloat deltaX = 0, deltaY = 0;
};

class ScreenInputTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SpyLog::Get().during = [this](id receiver, id event) {
            Seen s;
            s.receiver = SpyLog::Get().Name(receiver);
            s.message = SpyLog::Get().lines.back().substr(s.receiver.size() + 1);
            s.type = Msg<NSEventType>(event, "type");
            s.location = Msg<NSPoint>(event, "locationInWindow");
            s.flags = Msg<NSUInteger>(event, "modifierFlags");
            if (s.type == NSKeyDown || s.type == NSKeyUp) {
                s.characters = Text(Msg<id>(event, "characters"));
                s.unmodified = Text(Msg<id>(event, "charactersIgnoringModifiers"));
            }
            if (s.type == NSKeyDown || s.type == NSKeyUp || s.type == NSFlagsChanged)
                s.keyCode = Msg<unsigned short>(event, "keyCode");
            if (s.type != NSScrollWheel && s.type != NSKeyDown && s.type != NSKeyUp && s.type != NSFlagsChanged) {
                s.clickCount = Msg<NSInteger>(event, "clickCount");
                s.buttonNumber = Msg<NSInteger>(event, "buttonNumber");
            }
            if (s.type == NSScrollWheel || s.type == NSLeftMouseDragged || s.type == NSMouseMoved) {
                s.deltaX = Msg<CGFloat>(event, "deltaX");
                s.deltaY = Msg<CGFloat>(event, "deltaY");
            }
            seen_.push_back(s);
        };
        // A window whose content area is (200, 300), 400 by 300; a spy view fills it and takes
        // the keys.
        window_ = NewSpyWindow("window", NSMakeRect(200, 300, 400, 300));
        view_ = NewSpyView("view", NSMakeRect(0, 0, 400, 300));
        SpyLog::Get().acceptFirstResponder.insert(view_);
        SpyLog::Get().acceptFirstMouse.insert(view_);
        Msg(window_, "setContentView:", view_);
        Msg(window_, "setTitle:", Str("input"));
        Msg(window_, "makeKeyAndOrderFront:", (id)nil);
        Msg<BOOL>(window_, "makeFirstResponder:", view_);
        Settle();
        xwindow_ = XWindowTitled("input");
        ASSERT_NE(xwindow_, 0u);
        // The keys go where a user's would: to the window that has the focus.
        XSetInputFocus(x_, xwindow_, RevertToParent, CurrentTime);
        Settle();
        seen_.clear();
    }
    void TearDown() override {
        if (view_) Msg(view_, "release");
        if (window_) Msg(window_, "release");
        ScreenTest::TearDown();
    }
    // The X screen point of a point in the window's base coordinates.
    std::string At(CGFloat x, CGFloat y) {
        std::ostringstream s;
        s << (int)(200 + x) << " " << (int)(kScreenHeight - (300 + y));
        return s.str();
    }
    std::vector<Seen> Of(const std::string &message) {
        std::vector<Seen> found;
        for (const Seen &s : seen_)
            if (s.message == message) found.push_back(s);
        return found;
    }
    bool Got(const std::string &message, size_t count = 1) {
        return TurnUntil([&] { return Of(message).size() >= count; });
    }

    id window_ = nil, view_ = nil;
    Window xwindow_ = 0;
    std::vector<Seen> seen_;
};

TEST_F(ScreenInputTest, AClickReachesTheViewUnderThePointerAtItsPlace) {
    REQUIRE_XDOTOOL();
    struct Case {
        const char *button;
        const char *down, *up;
        NSInteger buttonNumber;
        CGFloat x, y;
    } cases[] = {
        {"1", "mouseDown:", "mouseUp:", 0, 50, 60},
        {"3", "rightMouseDown:", "rightMouseUp:", 1, 390, 290},
        {"2", "otherMouseDown:", "otherMouseUp:", 2, 5, 5},
    };
    for (const Case &c : cases) {
        seen_.clear();
        ASSERT_EQ(Xdotool("mousemove --sync " + At(c.x, c.y) + " click " + c.button), 0);
        ASSERT_TRUE(Got(c.up)) << "button " << c.button;
        std::vector<Seen> downs = Of(c.down), ups = Of(c.up);
        ASSERT_EQ(downs.size(), 1u) << c.down;
        EXPECT_EQ(downs[0].receiver, "view");
        EXPECT_EQ(downs[0].location, NSMakePoint(c.x, c.y)) << c.down;
        EXPECT_EQ(downs[0].clickCount, 1) << c.down;
        EXPECT_EQ(downs[0].buttonNumber, c.buttonNumber) << c.down;
        EXPECT_EQ(ups[0].location, NSMakePoint(c.x, c.y)) << c.up;
        // A user's click moves the pointer the kit reports, as posted input does.
        NSPoint pointer = Msg<NSPoint>("NSEvent", "mouseLocation");
        EXPECT_EQ(pointer, NSMakePoint(200 + c.x, 300 + c.y));
    }
}

TEST_F(ScreenInputTest, ClicksInQuickSuccessionCountUpAndSlowOnesStartAgain) {
    REQUIRE_XDOTOOL();
    TKVEventSetDoubleClickInterval(0.4);
    ASSERT_EQ(Xdotool("mousemove --sync " + At(100, 100) + " click --repeat 3 --delay 60 1"), 0);
    ASSERT_TRUE(Got("mouseUp:", 3));
    std::vector<Seen> downs = Of("mouseDown:");
    ASSERT_EQ(downs.size(), 3u);
    EXPECT_EQ(downs[0].clickCount, 1);
    EXPECT_EQ(downs[1].clickCount, 2);
    EXPECT_EQ(downs[2].clickCount, 3);
    EXPECT_EQ(Of("mouseUp:")[2].clickCount, 3) << "the up carries its down's count";
    seen_.clear();
    ASSERT_EQ(Xdotool("sleep 0.6 click --repeat 2 --delay 600 1"), 0);  // slower than the interval
    ASSERT_TRUE(Got("mouseUp:", 2));
    EXPECT_EQ(Of("mouseDown:")[0].clickCount, 1);
    EXPECT_EQ(Of("mouseDown:")[1].clickCount, 1);
    seen_.clear();
    ASSERT_EQ(Xdotool("click 1 mousemove --sync " + At(160, 100) + " click 1"), 0);  // quick but far
    ASSERT_TRUE(Got("mouseUp:", 2));
    EXPECT_EQ(Of("mouseDown:")[1].clickCount, 1);
}

TEST_F(ScreenInputTest, ADragGoesToTheViewThatTookTheDown) {
    REQUIRE_XDOTOOL();
    ASSERT_EQ(Xdotool("mousemove --sync " + At(10, 10) + " mousedown 1 mousemove --sync " + At(80, 40) +
                      " mouseup 1"),
              0);
    ASSERT_TRUE(Got("mouseUp:"));
    std::vector<Seen> drags = Of("mouseDragged:");
    ASSERT_FALSE(drags.empty());
    EXPECT_EQ(drags.back().location, NSMakePoint(80, 40));
    CGFloat dx = 0, dy = 0;
    for (const Seen &d : drags) dx += d.deltaX, dy += d.deltaY;
    EXPECT_EQ(dx, 70) << "the drags' deltas add up to the way the pointer went";
    EXPECT_EQ(dy, -30) << "up the screen: y deltas grow downwards";
    EXPECT_EQ(Of("mouseUp:")[0].location, NSMakePoint(80, 40));
    EXPECT_TRUE(Of("mouseMoved:").empty()) << "the window does not accept mouse-moved events";
    std::string order;
    for (const Seen &s : seen_) order += s.message == "mouseDown:" ? "d" : s.message == "mouseUp:" ? "u" : "m";
    EXPECT_EQ(order.find_first_not_of('d'), 1u) << order << ": the press first";
    EXPECT_EQ(order.back(), 'u') << order << ": the release last";
}

TEST_F(ScreenInputTest, TypedTextReachesTheFirstResponder) {
    REQUIRE_XDOTOOL();
    const std::string text = "Hi there, 42!";
    ASSERT_EQ(Xdotool("type --delay 20 '" + text + "'"), 0);
    ASSERT_TRUE(Got("keyUp:", text.size()));
    std::string typed;
    for (const Seen &s : Of("keyDown:")) {
        EXPECT_EQ(s.receiver, "view");
        typed += s.characters;
    }
    EXPECT_EQ(typed, text);
    Seen capitalH = Of("keyDown:")[0];
    EXPECT_EQ(capitalH.keyCode, 0x04) << "the key at the place of H";
    EXPECT_EQ(capitalH.unmodified, "H") << "Shift still applies to charactersIgnoringModifiers";
    EXPECT_TRUE(capitalH.flags & NSShiftKeyMask);
    EXPECT_FALSE(Of("keyDown:")[1].flags & NSShiftKeyMask);
}

TEST_F(ScreenInputTest, KeysWithModifiersAndFunctionKeys) {
    REQUIRE_XDOTOOL();
    struct Case {
        const char *keys;
        std::string characters, unmodified;
        unsigned short keyCode;
        NSUInteger flagsSet;
    } cases[] = {
        {"ctrl+a", "\x01", "a", 0x00, NSControlKeyMask},
        {"Left", "\xEF\x9C\x82", "\xEF\x9C\x82", 0x7B, NSFunctionKeyMask | NSNumericPadKeyMask},
        {"F5", "\xEF\x9C\x88", "\xEF\x9C\x88", 0x60, NSFunctionKeyMask},
        {"Return", "\r", "\r", 0x24, 0},
        {"BackSpace", "\x7F", "\x7F", 0x33, 0},
        {"Delete", "\xEF\x9C\xA8", "\xEF\x9C\xA8", 0x75, NSFunctionKeyMask},
        {"super+c", "c", "c", 0x08, NSCommandKeyMask},
        {"shift+Tab", "\x19", "\x19", 0x30, NSShiftKeyMask},
    };
    for (const Case &c : cases) {
        seen_.clear();
        ASSERT_EQ(Xdotool(std::string("key ") + c.keys), 0);
        ASSERT_TRUE(Got("keyUp:")) << c.keys;
        std::vector<Seen> downs = Of("keyDown:");
        ASSERT_EQ(downs.size(), 1u) << c.keys;
        EXPECT_EQ(downs[0].characters, c.characters) << c.keys;
        EXPECT_EQ(downs[0].unmodified, c.unmodified) << c.keys;
        EXPECT_EQ(downs[0].keyCode, c.keyCode) << c.keys;
        EXPECT_EQ(downs[0].flags & c.flagsSet, c.flagsSet) << c.keys;
        if (c.flagsSet & (NSControlKeyMask | NSCommandKeyMask | NSShiftKeyMask)) {
            std::vector<Seen> flags = Of("flagsChanged:");
            ASSERT_EQ(flags.size(), 2u) << c.keys << ": the modifier's press and release";
            EXPECT_NE(flags[0].flags & c.flagsSet, 0u) << c.keys;
            EXPECT_EQ(flags[1].flags & c.flagsSet, 0u) << c.keys;
        }
    }
}

TEST_F(ScreenInputTest, TheWheelScrollsTheViewUnderThePointer) {
    REQUIRE_XDOTOOL();
    struct Case {
        const char *button;
        CGFloat dx, dy;
    } cases[] = {{"4", 0, 1}, {"5", 0, -1}, {"6", 1, 0}, {"7", -1, 0}};
    ASSERT_EQ(Xdotool("mousemove --sync " + At(30, 40)), 0);
    for (const Case &c : cases) {
        seen_.clear();
        ASSERT_EQ(Xdotool(std::string("click ") + c.button), 0);
        ASSERT_TRUE(Got("scrollWheel:")) << "button " << c.button;
        std::vector<Seen> scrolls = Of("scrollWheel:");
        ASSERT_EQ(scrolls.size(), 1u) << "button " << c.button << ": the release scrolls nothing";
        EXPECT_EQ(scrolls[0].deltaX, c.dx) << "button " << c.button;
        EXPECT_EQ(scrolls[0].deltaY, c.dy) << "button " << c.button;
        EXPECT_EQ(scrolls[0].location, NSMakePoint(30, 40));
    }
}

// What a window manager sends when its close button is pressed.
void SendDeleteWindow(Display *x, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(x, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, w, False, NoEventMask, &e);
    XFlush(x);
}

TEST_F(ScreenInputTest, TheWindowManagersCloseButtonClosesAsPerformCloseDoes) {
    Msg(window_, "setReleasedWhenClosed:", (BOOL)NO);
    SendDeleteWindow(x_, xwindow_);
    ASSERT_TRUE(TurnUntil([&] { return !Msg<BOOL>(window_, "isVisible"); }));
    Settle();
    EXPECT_FALSE(GeometryOf(xwindow_).viewable);
    // Without a close button, -performClose: beeps and the window stays.
    id plain = NewSpyWindow("plain", NSMakeRect(50, 50, 100, 100));
    Msg(plain, "setStyleMask:", (NSUInteger)NSTitledWindowMask);
    Msg(plain, "setTitle:", Str("no close button"));
    Msg(plain, "orderFront:", (id)nil);
    Settle();
    unsigned long beeps = TKVBeepCount();
    SendDeleteWindow(x_, XWindowTitled("no close button"));
    ASSERT_TRUE(TurnUntil([&] { return TKVBeepCount() > beeps; }));
    EXPECT_TRUE(Msg<BOOL>(plain, "isVisible"));
    Msg(plain, "release");
}

TEST_F(ScreenInputTest, TheKeyAndMainWindowFollowTheFocus) {
    id other = NewSpyWindow("other", NSMakeRect(700, 300, 200, 100));
    Msg(other, "setTitle:", Str("other"));
    Msg(other, "orderFront:", (id)nil);
    Settle();
    ASSERT_EQ(Msg<id>(App(), "keyWindow"), window_);
    XSetInputFocus(x_, XWindowTitled("other"), RevertToParent, CurrentTime);
    XSync(x_, False);
    ASSERT_TRUE(TurnUntil([&] { return Msg<id>(App(), "keyWindow") == other; }));
    EXPECT_EQ(Msg<id>(App(), "mainWindow"), other);
    XSetInputFocus(x_, xwindow_, RevertToParent, CurrentTime);
    XSync(x_, False);
    ASSERT_TRUE(TurnUntil([&] { return Msg<id>(App(), "keyWindow") == window_; }));
    EXPECT_EQ(Msg<id>(App(), "mainWindow"), window_);
    Msg(other, "release");
}

}  // namespace
