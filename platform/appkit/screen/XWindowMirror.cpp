// Mirrors: each toolkit window that goes on screen gets an X window at its frame, which follows
// the window's frame, title, alpha, place in the window order and visibility as the kit reports
// them. The X window is made when the toolkit window is first ordered in and destroyed when the
// toolkit window is deallocated; ordered out, it is withdrawn. Miniaturized, it is iconified
// when a window manager runs (which keeps it for the user to restore), else withdrawn; what the
// user does through the window manager (iconifying, restoring) the toolkit window follows.
//
// Cocoa's screen coordinates have y growing upwards from the bottom of the main screen; X's
// grow downwards from the top: an X window's top edge is at screenHeight - (y + height).
#include "XScreen.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace xscreen {
namespace {

int Pixels(CGFloat points) { return std::max(1, (int)std::lround(points)); }

struct Placement {
    int x, y, width, height;
};
Placement PlacementOf(const Connection &c, NSRect frame) {
    CGFloat top = c.kit->screenHeight() - (frame.origin.y + frame.size.height);
    return {(int)std::lround(frame.origin.x), (int)std::lround(top), Pixels(frame.size.width),
            Pixels(frame.size.height)};
}

void ReleaseBacking(Connection &c, Mirror &m) {
    if (m.backingSurface) cairo_surface_destroy(m.backingSurface);
    if (m.backing) XFreePixmap(c.display, m.backing);
    m.backingSurface = nullptr;
    m.backing = 0;
    m.drawn = false;
}

cairo_surface_t *Backing(Connection &c, Mirror &m) {
    if (!m.backingSurface) {
        m.backing = XCreatePixmap(c.display, m.xid, m.width, m.height, c.depth);
        m.backingSurface = cairo_xlib_surface_create(c.display, m.backing, c.visual, m.width, m.height);
    }
    return m.backingSurface;
}

// The position is the user's (and the program's) choice: a window manager keeps it, and places
// its decoration around the window rather than the window inside it (static gravity), so the
// window's own top-left corner is where the frame says.
void SetSizeHints(Connection &c, const Mirror &m, const Placement &p) {
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PPosition | PSize | PWinGravity;
    hints.win_gravity = StaticGravity;
    hints.x = p.x;
    hints.y = p.y;
    hints.width = p.width;
    hints.height = p.height;
    XSetWMNormalHints(c.display, m.xid, &hints);
}

void ApplyTitle(Connection &c, Mirror &m) {
    id title = objc::Send<id>(m.window, Sel<"title">());
    const char *text = title ? objc::Send<const char *>(title, Sel<"UTF8String">()) : "";
    std::string now = text ? text : "";
    if (now == m.title && m.xid) return;
    m.title = now;
    auto bytes = reinterpret_cast<const unsigned char *>(m.title.data());
    int length = (int)m.title.size();
    XChangeProperty(c.display, m.xid, XA_WM_NAME, c.utf8String, 8, PropModeReplace, bytes, length);
    XChangeProperty(c.display, m.xid, c.netWmName, c.utf8String, 8, PropModeReplace, bytes, length);
}

// Opacity as compositing window managers read it: 0xFFFFFFFF is opaque; no property, opaque.
void ApplyAlpha(Connection &c, Mirror &m) {
    CGFloat alpha = objc::Send<CGFloat>(m.window, Sel<"alphaValue">());
    alpha = std::min<CGFloat>(std::max<CGFloat>(alpha, 0), 1);
    if (alpha == m.alpha) return;
    m.alpha = alpha;
    if (alpha >= 1) {
        XDeleteProperty(c.display, m.xid, c.netWmOpacity);
        return;
    }
    unsigned long opacity = (unsigned long)(double(alpha) * 0xFFFFFFFFu);
    XChangeProperty(c.display, m.xid, c.netWmOpacity, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&opacity), 1);
}

// A window without a title bar (a borderless style) gets no decoration from the window manager
// either, through the hints window managers read for that; a titled one gets the usual frame.
void ApplyDecoration(Connection &c, Mirror &m) {
    bool titled = (objc::Send<NSUInteger>(m.window, Sel<"styleMask">()) & NSTitledWindowMask) != 0;
    if ((int)titled == m.decorated) return;
    m.decorated = titled;
    if (titled) {
        XDeleteProperty(c.display, m.xid, c.motifWmHints);
        return;
    }
    unsigned long hints[5] = {2 /* the decorations field is given */, 0, 0 /* no decorations */, 0, 0};
    XChangeProperty(c.display, m.xid, c.motifWmHints, c.motifWmHints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(hints), 5);
}

void ApplyFrame(Connection &c, Mirror &m) {
    NSRect frame = objc::Send<NSRect>(m.window, Sel<"frame">());
    Placement p = PlacementOf(c, frame);
    m.frame = frame;
    if (p.width != m.width || p.height != m.height) {
        ReleaseBacking(c, m);
        m.width = p.width;
        m.height = p.height;
        cairo_xlib_surface_set_size(m.windowSurface, m.width, m.height);
    }
    m.x = p.x;
    m.y = p.y;
    XMoveResizeWindow(c.display, m.xid, p.x, p.y, p.width, p.height);
    SetSizeHints(c, m, p);
}

Mirror &MakeMirror(Connection &c, id window, NSInteger number) {
    Mirror &m = c.mirrors[number];
    m.number = number;
    m.window = window;
    m.frame = objc::Send<NSRect>(window, Sel<"frame">());
    Placement p = PlacementOf(c, m.frame);
    m.x = p.x;
    m.y = p.y;
    m.width = p.width;
    m.height = p.height;
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;  // what shows is what the views drew, never a cleared area
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask | FocusChangeMask | StructureNotifyMask | PropertyChangeMask;
    m.xid = XCreateWindow(c.display, c.root, p.x, p.y, p.width, p.height, 0, c.depth, InputOutput, c.visual,
                          CWBackPixmap | CWBitGravity | CWEventMask, &attributes);
    c.numbers[m.xid] = number;
    m.windowSurface = cairo_xlib_surface_create(c.display, m.xid, c.visual, m.width, m.height);
    XSetWMProtocols(c.display, m.xid, &c.wmDeleteWindow, 1);
    XClassHint classHint{const_cast<char *>("tkvhost"), const_cast<char *>("TKVHost")};
    XSetClassHint(c.display, m.xid, &classHint);
    XWMHints wmHints{};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    XSetWMHints(c.display, m.xid, &wmHints);
    SetSizeHints(c, m, p);
    m.title = "\x01";  // no title set yet: the first one is applied
    ApplyTitle(c, m);
    ApplyAlpha(c, m);
    ApplyDecoration(c, m);
    return m;
}

void DestroyMirror(Connection &c, NSInteger number) {
    auto it = c.mirrors.find(number);
    if (it == c.mirrors.end()) return;
    Mirror &m = it->second;
    ReleaseBacking(c, m);
    cairo_surface_destroy(m.windowSurface);
    c.numbers.erase(m.xid);
    XDestroyWindow(c.display, m.xid);
    if (c.input.lastWindow == number) c.input.lastWindow = 0;
    c.mirrors.erase(it);
}

// The X windows in the kit's order, the frontmost first. The list of windows is let go at once:
// held in the caller's pool, it would keep them alive longer than they would live unshown.
void Restack(Connection &c) {
    id pool = objc::Send<id>(objc::Send<id>(objc_getClass("NSAutoreleasePool"), Sel<"alloc">()), Sel<"init">());
    struct Drain {
        id pool;
        ~Drain() { objc::Send<void>(pool, Sel<"drain">()); }
    } drain{pool};
    id app = objc::Send<id>(objc_getClass("NSApplication"), Sel<"sharedApplication">());
    id windows = objc::Send<id>(app, Sel<"orderedWindows">());
    NSUInteger count = objc::Send<NSUInteger>(windows, Sel<"count">());
    std::vector<Window> order;
    for (NSUInteger i = 0; i < count; ++i) {
        id w = objc::Send<id>(windows, Sel<"objectAtIndex:">(), i);
        auto it = c.mirrors.find(objc::Send<NSInteger>(w, Sel<"windowNumber">()));
        if (it != c.mirrors.end() && it->second.mapped) order.push_back(it->second.xid);
    }
    if (order.size() > 1) XRestackWindows(c.display, order.data(), (int)order.size());
    else if (order.size() == 1) XRaiseWindow(c.display, order[0]);
}

void Draw(Connection &c, Mirror &m) {
    cairo_t *cr = cairo_create(Backing(c, m));
    try {
        c.kit->drawWindow(m.window, cr);
    } catch (...) {
        cairo_destroy(cr);
        throw;
    }
    cairo_destroy(cr);
    cairo_surface_flush(m.backingSurface);
    m.drawn = true;
    if (m.mapped) CopyToWindow(c, m, 0, 0, m.width, m.height);
}

}  // namespace

void WindowChanged(Connection &c, id window, NSInteger number, TKVScreenChange change) {
    if (change == TKVScreenWindowGone) {
        DestroyMirror(c, number);
        return;
    }
    auto it = c.mirrors.find(number);
    if (change == TKVScreenWindowOrdered) {
        Mirror &m = it == c.mirrors.end() ? MakeMirror(c, window, number) : it->second;
        if (!m.mapped) {
            ApplyFrame(c, m);  // the window may have moved while it was off screen
            if (!m.onDisplay || m.iconic) XMapWindow(c.display, m.xid);
            m.mapped = m.onDisplay = true;
            m.iconic = false;
        }
        m.leaving = false;
        Restack(c);
        return;
    }
    if (it == c.mirrors.end()) return;  // never on screen: nothing to follow yet
    Mirror &m = it->second;
    switch (change) {
    case TKVScreenWindowHidden:
        // Whether it was ordered out or miniaturized shows once the kit's method is done.
        m.leaving = m.mapped;
        m.mapped = false;
        break;
    case TKVScreenWindowFrame: ApplyFrame(c, m); break;
    case TKVScreenWindowTitle: ApplyTitle(c, m); break;
    case TKVScreenWindowAppearance:
        ApplyAlpha(c, m);
        ApplyDecoration(c, m);
        break;
    case TKVScreenWindowDisplayed: Draw(c, m); break;
    default: break;
    }
}

void MirrorMovedOnDisplay(Connection &c, Mirror &m) {
    // Where the window is now, whatever events are still on their way.
    int x = 0, y = 0, inParentX = 0, inParentY = 0;
    Window child = 0, root = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    if (!XTranslateCoordinates(c.display, m.xid, c.root, 0, 0, &x, &y, &child) ||
        !XGetGeometry(c.display, m.xid, &root, &inParentX, &inParentY, &width, &height, &border, &depth))
        return;
    if (x == m.x && y == m.y && (int)width == m.width && (int)height == m.height) return;  // what the kit asked for
    NSRect frame = NSMakeRect(x, c.kit->screenHeight() - (CGFloat)(y + (int)height), width, height);
    objc::Send<void>(m.window, Sel<"setFrame:display:">(), frame, (BOOL)YES);
}

Mirror *MirrorOf(Connection &c, Window xid) {
    auto number = c.numbers.find(xid);
    if (number == c.numbers.end()) return nullptr;
    auto it = c.mirrors.find(number->second);
    return it == c.mirrors.end() ? nullptr : &it->second;
}

void CopyToWindow(Connection &c, Mirror &m, int x, int y, int width, int height) {
    if (!m.drawn || !m.backingSurface) return;
    cairo_t *cr = cairo_create(m.windowSurface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, m.backingSurface, 0, 0);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(m.windowSurface);
}

void MirrorStateChangedOnDisplay(Connection &c, Mirror &m) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    long state = WithdrawnState;
    if (XGetWindowProperty(c.display, m.xid, c.wmState, 0, 2, False, c.wmState, &type, &format, &items, &after,
                           &data) == Success &&
        data && format == 32 && items >= 1)
        state = reinterpret_cast<long *>(data)[0];
    if (data) XFree(data);
    bool miniaturized = objc::Send<BOOL>(m.window, Sel<"isMiniaturized">());
    if (state == IconicState && !miniaturized) {
        m.iconic = true;
        objc::Send<void>(m.window, Sel<"miniaturize:">(), (id)nil);
    } else if (state == NormalState && miniaturized) {
        m.iconic = false;
        objc::Send<void>(m.window, Sel<"deminiaturize:">(), (id)nil);
    }
}

// Windows the kit took off screen leave the display: iconified when miniaturized under a window
// manager, else withdrawn.
void TakeOffDisplay(Connection &c) {
    std::vector<NSInteger> leaving;
    for (auto &entry : c.mirrors)
        if (entry.second.leaving) leaving.push_back(entry.first);
    for (NSInteger number : leaving) {
        Mirror &m = c.mirrors[number];
        m.leaving = false;
        bool managed = XGetSelectionOwner(c.display, c.windowManagerSelection) != None;
        if (managed && objc::Send<BOOL>(m.window, Sel<"isMiniaturized">())) {
            if (!m.iconic) XIconifyWindow(c.display, m.xid, c.screen);
            m.iconic = true;
        } else if (m.onDisplay) {
            XWithdrawWindow(c.display, m.xid, c.screen);
            m.onDisplay = m.iconic = false;
        }
    }
}

void FlushMirrors(Connection &c) {
    TakeOffDisplay(c);
    // By number: a window's drawing may close another window, and with it its mirror.
    std::vector<NSInteger> stale;
    for (auto &entry : c.mirrors)
        if (entry.second.mapped && !entry.second.drawn) stale.push_back(entry.first);
    for (NSInteger number : stale) {
        auto it = c.mirrors.find(number);
        if (it != c.mirrors.end() && it->second.mapped && !it->second.drawn)
            objc::Send<void>(it->second.window, Sel<"display">());
    }
    XFlush(c.display);
}

void CloseMirrors(Connection &c) {
    std::vector<NSInteger> numbers;
    for (auto &entry : c.mirrors) numbers.push_back(entry.first);
    for (NSInteger number : numbers) DestroyMirror(c, number);
}

}  // namespace xscreen
