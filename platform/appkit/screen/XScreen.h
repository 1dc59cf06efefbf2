// The X11 display backend (libTKVScreen): one connection to the display, one mirror per toolkit
// window that has been on screen, and the translation of the display's input into the kit's
// events. Uses only Xlib, cairo's Xlib surface and the kit's public messages: the kit is to
// this library what an application is to a window server. Internal to libTKVScreen.
#pragma once

#include "Backend.h"

#include <objc/message.h>

#include <X11/Xlib.h>
#include <cairo-xlib.h>

#include <bitset>
#include <string>
#include <unordered_map>

namespace xscreen {

// A selector by name, registered on first use.
template <size_t N> struct Name {
    char text[N];
    constexpr Name(const char (&s)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};
template <Name N> SEL Sel() {
    static const SEL sel = sel_registerName(N.text);
    return sel;
}

// The X window standing for one toolkit window, with the window's drawing kept in a pixmap of
// the same size (its backing store: what the views last drew, copied to the window whenever the
// display needs it back).
struct Mirror {
    NSInteger number = 0;
    id window = nil;  // not retained: good until the window tells that it is gone
    Window xid = 0;
    cairo_surface_t *windowSurface = nullptr;
    Pixmap backing = 0;
    cairo_surface_t *backingSurface = nullptr;
    NSRect frame{};  // the toolkit frame the X window was last given
    int x = 0, y = 0;  // where it was put on the screen, top-left based
    int width = 1, height = 1;
    bool mapped = false;  // the kit has the window on screen
    bool leaving = false;  // taken off screen by the kit; the display follows at the flush
    bool onDisplay = false;  // mapped or iconified on the display
    bool iconic = false;  // iconified: the window manager keeps it for the user to restore
    bool drawn = false;  // the backing holds the views' drawing for the current size
    std::string title;
    CGFloat alpha = 1;
    int decorated = -1;  // whether the window manager was asked to frame it; -1: not asked yet
};

// Where the last press happened, to count clicks; and which keys are down, to tell a key that
// repeats from a new press.
struct InputMemory {
    unsigned int lastButton = 0;
    Time lastPressTime = 0;
    int lastRootX = 0, lastRootY = 0;
    NSInteger lastWindow = 0;
    NSInteger clickCount = 0;
    NSInteger eventNumber = 0;
    int pointerRootX = 0, pointerRootY = 0;  // where the last pointer event was, for the deltas
    std::bitset<256> keysDown;
};

struct Connection {
    Display *display = nullptr;
    int screen = 0;
    Visual *visual = nullptr;
    int depth = 0;
    Window root = 0;
    int wakeFd = -1;
    const TKVScreenKit *kit = nullptr;
    Atom wmProtocols = 0, wmDeleteWindow = 0, netWmName = 0, utf8String = 0, netWmOpacity = 0, motifWmHints = 0;
    Atom wmState = 0;
    Atom windowManagerSelection = 0;  // WM_Sn: owned while a window manager runs on the screen
    std::unordered_map<NSInteger, Mirror> mirrors;  // by window number
    std::unordered_map<Window, NSInteger> numbers;  // X window to window number
    InputMemory input;
};

// XWindowMirror.cpp
void WindowChanged(Connection &c, id window, NSInteger number, TKVScreenChange change);
Mirror *MirrorOf(Connection &c, Window xid);
// The part (x, y, width, height in the window's pixels) of the backing copied to the window.
void CopyToWindow(Connection &c, Mirror &m, int x, int y, int width, int height);
// The window manager iconified the window or gave it back (its WM_STATE changed): the toolkit
// window is miniaturized or deminiaturized, as the user asked.
void MirrorStateChangedOnDisplay(Connection &c, Mirror &m);
// The X window was moved or resized by someone else (the user, through the window manager): the
// toolkit window takes the frame it now has.
void MirrorMovedOnDisplay(Connection &c, Mirror &m);
// Every mapped mirror whose backing is not drawn is displayed (-display), then all goes out.
void FlushMirrors(Connection &c);
void CloseMirrors(Connection &c);

// XInput.cpp: one display event, handled.
void HandleEvent(Connection &c, XEvent &event);

}  // namespace xscreen
