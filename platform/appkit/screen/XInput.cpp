// The display's input as the kit's events: each X event that belongs to a mirror becomes an
// NSEvent in the application's queue, made as input posted by a program is made (the NSEvent
// factories, or the full field set for the kinds without a factory), so that the kit cannot tell
// a user's hands from posted input. Focus and the window manager's close button act on the
// toolkit window directly, as a window server's messages do.
//
// - Locations are in the window's base coordinates: X gives them from the window's top-left
//   corner, y growing downwards; the X window covers the frame, so y = frameHeight - y.
// - Timestamps are seconds since the system started, as Cocoa's are.
// - Moves and drags carry how far the pointer went since the last pointer event, in points, y
//   growing downwards as Cocoa's mouse deltas do.
// - Buttons 1, 3 and 2 are the left, right and other (number 2) buttons; 4 to 7 the wheel (up,
//   down, left, right: one line each way), 8 and up more other buttons (numbers 3 and up).
// - A press counts as the next click of a run when it is the same button, in the same window,
//   within +[NSEvent doubleClickInterval] of the last press and within a few pixels of it.
// - Keys: the key's character through the keyboard's layout (with Shift, Caps Lock and the
//   layout's other levels; Control makes the control character, as it does in Cocoa),
//   charactersIgnoringModifiers with only Shift and Caps Lock applied, the Mac key code of the
//   key at that place (XKeys.def), the function-key characters for the keys that have one. A
//   key pressed again without being released repeats. Modifier keys make NSFlagsChanged
//   events.
#include "XScreen.h"

#include <TKVPlatform/AppKitTesting.h>

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <ctime>

namespace xscreen {
namespace {

// ---------- the one way input enters the kit ----------

void Post(id event) {
    id app = objc::Send<id>(objc_getClass("NSApplication"), Sel<"sharedApplication">());
    objc::Send<void>(app, Sel<"postEvent:atStart:">(), event, (BOOL)NO);
}

// ---------- shared fields ----------

NSTimeInterval Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

NSUInteger FlagsOf(unsigned int state) {
    NSUInteger flags = 0;
    if (state & ShiftMask) flags |= NSShiftKeyMask;
    if (state & LockMask) flags |= NSAlphaShiftKeyMask;
    if (state & ControlMask) flags |= NSControlKeyMask;
    if (state & Mod1Mask) flags |= NSAlternateKeyMask;
    if (state & Mod4Mask) flags |= NSCommandKeyMask;
    return flags;
}

NSPoint InWindow(const Mirror &m, int x, int y) {
    return NSMakePoint((CGFloat)x, m.frame.size.height - (CGFloat)y);
}

id MouseEvent(NSEventType type, NSPoint at, NSUInteger flags, NSInteger number, NSInteger eventNumber,
              NSInteger clicks, float pressure) {
    return objc::Send<id>(objc_getClass("NSEvent"),
                          Sel<"mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:"
                              "eventNumber:clickCount:pressure:">(),
                          type, at, flags, Now(), number, (id)nil, eventNumber, clicks, pressure);
}

// ---------- the mouse ----------

constexpr int kClickDistance = 4;  // pixels a second click may be away from the first

struct ButtonKind {
    NSEventType down, up, dragged;
    NSInteger number;
};
ButtonKind KindOf(unsigned int button) {
    if (button == Button1) return {NSLeftMouseDown, NSLeftMouseUp, NSLeftMouseDragged, 0};
    if (button == Button3) return {NSRightMouseDown, NSRightMouseUp, NSRightMouseDragged, 1};
    return {NSOtherMouseDown, NSOtherMouseUp, NSOtherMouseDragged, button == Button2 ? 2 : (NSInteger)button - 5};
}

NSInteger CountClick(Connection &c, const XButtonEvent &e, NSInteger number) {
    InputMemory &in = c.input;
    double interval = objc::Send<NSTimeInterval>(objc_getClass("NSEvent"), Sel<"doubleClickInterval">());
    bool next = in.clickCount > 0 && in.lastButton == e.button && in.lastWindow == number &&
                double(e.time - in.lastPressTime) <= interval * 1000.0 &&
                std::abs(e.x_root - in.lastRootX) <= kClickDistance && std::abs(e.y_root - in.lastRootY) <= kClickDistance;
    in.clickCount = next ? in.clickCount + 1 : 1;
    in.lastButton = e.button;
    in.lastPressTime = e.time;
    in.lastRootX = e.x_root;
    in.lastRootY = e.y_root;
    in.lastWindow = number;
    return in.clickCount;
}

void Scroll(const Mirror &m, const XButtonEvent &e) {
    TKVEventFields f{};
    f.type = NSScrollWheel;
    f.locationInWindow = InWindow(m, e.x, e.y);
    f.modifierFlags = FlagsOf(e.state);
    f.timestamp = Now();
    f.windowNumber = m.number;
    f.deltaY = e.button == Button4 ? 1 : e.button == Button5 ? -1 : 0;
    f.deltaX = e.button == 6 ? 1 : e.button == 7 ? -1 : 0;
    id event = TKVEventCreate(&f);
    Post(event);
    objc::Send<void>(event, Sel<"release">());
}

void Button(Connection &c, const XButtonEvent &e, bool press) {
    Mirror *m = MirrorOf(c, e.window);
    if (!m) return;
    c.input.pointerRootX = e.x_root;
    c.input.pointerRootY = e.y_root;
    if (e.button >= Button4 && e.button <= 7) {
        if (press) Scroll(*m, e);
        return;
    }
    ButtonKind kind = KindOf(e.button);
    NSPoint at = InWindow(*m, e.x, e.y);
    NSUInteger flags = FlagsOf(e.state);
    if (press) ++c.input.eventNumber;
    NSInteger clicks = press ? CountClick(c, e, m->number) : c.input.clickCount;
    if (kind.number <= 2) {
        Post(MouseEvent(press ? kind.down : kind.up, at, flags, m->number, c.input.eventNumber, clicks,
                        press ? 1.0f : 0.0f));
        return;
    }
    TKVEventFields f{};
    f.type = press ? kind.down : kind.up;
    f.locationInWindow = at;
    f.modifierFlags = flags;
    f.timestamp = Now();
    f.windowNumber = m->number;
    f.eventNumber = c.input.eventNumber;
    f.clickCount = clicks;
    f.buttonNumber = kind.number;
    f.pressure = press ? 1.0f : 0.0f;
    id event = TKVEventCreate(&f);
    Post(event);
    objc::Send<void>(event, Sel<"release">());
}

// Moves that queued up one after the other for the same window count as the last of them, as
// Cocoa coalesces mouse events; a move after a press or a release stays after it.
void Motion(Connection &c, XMotionEvent e) {
    XEvent next;
    while (XEventsQueued(c.display, QueuedAlready) > 0) {
        XPeekEvent(c.display, &next);
        if (next.type != MotionNotify || next.xmotion.window != e.window) break;
        XNextEvent(c.display, &next);
        e = next.xmotion;
    }
    Mirror *m = MirrorOf(c, e.window);
    if (!m) return;
    TKVEventFields f{};
    f.type = (e.state & Button1Mask)   ? NSLeftMouseDragged
             : (e.state & Button3Mask) ? NSRightMouseDragged
             : (e.state & Button2Mask) ? NSOtherMouseDragged
                                       : NSMouseMoved;
    bool dragging = f.type != NSMouseMoved;
    f.locationInWindow = InWindow(*m, e.x, e.y);
    f.modifierFlags = FlagsOf(e.state);
    f.timestamp = Now();
    f.windowNumber = m->number;
    f.eventNumber = c.input.eventNumber;
    f.clickCount = dragging ? c.input.clickCount : 0;
    f.buttonNumber = f.type == NSRightMouseDragged ? 1 : f.type == NSOtherMouseDragged ? 2 : 0;
    f.pressure = dragging ? 1.0f : 0.0f;
    f.deltaX = (CGFloat)(e.x_root - c.input.pointerRootX);
    f.deltaY = (CGFloat)(e.y_root - c.input.pointerRootY);
    c.input.pointerRootX = e.x_root;
    c.input.pointerRootY = e.y_root;
    id event = TKVEventCreate(&f);
    Post(event);
    objc::Send<void>(event, Sel<"release">());
}

// ---------- the keyboard ----------

struct KeyRow {
    KeySym keysym;
    unsigned short keyCode;
    uint32_t character;
    NSUInteger flags;
    NSUInteger modifier;
};
constexpr KeyRow kKeys[] = {
#define TKV_KEY(keysym, code, character, flags, modifier) {keysym, code, (uint32_t)(character), flags, modifier},
#include "XKeys.def"
#undef TKV_KEY
};

const KeyRow *RowOf(KeySym keysym) {
    for (const KeyRow &row : kKeys)
        if (row.keysym == keysym) return &row;
    return nullptr;
}

id NewUTF8String(const std::string &text) {
    return objc::Send<id>(objc_getClass("NSString"), Sel<"stringWithUTF8String:">(), text.c_str());
}

void AppendUTF8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out += (char)cp;
    } else if (cp < 0x800) {
        out += (char)(0xC0 | (cp >> 6));
        out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += (char)(0xE0 | (cp >> 12));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    } else {
        out += (char)(0xF0 | (cp >> 18));
        out += (char)(0x80 | ((cp >> 12) & 0x3F));
        out += (char)(0x80 | ((cp >> 6) & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    }
}

// What the key types with these modifiers: the function-key or control character of its row,
// else the layout's character (a control character with Control held).
std::string Typed(XKeyEvent e, unsigned int keepState) {
    e.state &= keepState;
    char latin[32];
    KeySym sym = NoSymbol;
    XLookupString(&e, latin, sizeof latin, &sym, nullptr);
    std::string text;
    const KeyRow *row = RowOf(sym);
    if (row && row->character) {
        AppendUTF8(text, row->character);
        return text;
    }
    uint32_t cp = xkb_keysym_to_utf32((xkb_keysym_t)sym);
    if (cp && (e.state & ControlMask) && cp >= 0x40 && cp < 0x80) cp &= 0x1F;
    if (cp) AppendUTF8(text, cp);
    return text;
}

void Key(Connection &c, const XKeyEvent &e, bool press) {
    Mirror *m = MirrorOf(c, e.window);
    if (!m) return;
    KeySym base = XkbKeycodeToKeysym(c.display, (KeyCode)e.keycode, 0, 0);
    KeySym shifted = XkbKeycodeToKeysym(c.display, (KeyCode)e.keycode, 0, (e.state & ShiftMask) ? 1 : 0);
    const KeyRow *row = RowOf(base);
    const KeyRow *shiftedRow = RowOf(shifted);
    bool repeat = press && c.input.keysDown[e.keycode & 0xFF];
    c.input.keysDown[e.keycode & 0xFF] = press;
    unsigned short keyCode = row ? row->keyCode : shiftedRow ? shiftedRow->keyCode : (unsigned short)e.keycode;
    NSPoint at = InWindow(*m, e.x, e.y);
    NSUInteger flags = FlagsOf(e.state);
    id event;
    if (row && row->modifier) {
        // X reports the state before the key; Caps Lock toggles on its press.
        if (row->modifier == NSAlphaShiftKeyMask)
            flags = press ? (flags ^ NSAlphaShiftKeyMask) : flags;
        else
            flags = press ? (flags | row->modifier) : (flags & ~row->modifier);
        id empty = NewUTF8String("");
        event = objc::Send<id>(objc_getClass("NSEvent"),
                               Sel<"keyEventWithType:location:modifierFlags:timestamp:windowNumber:context:"
                                   "characters:charactersIgnoringModifiers:isARepeat:keyCode:">(),
                               (NSEventType)NSFlagsChanged, at, flags, Now(), m->number, (id)nil, empty, empty,
                               (BOOL)NO, keyCode);
    } else {
        const KeyRow *flagRow = shiftedRow ? shiftedRow : row;
        if (flagRow) flags |= flagRow->flags;
        id characters = NewUTF8String(Typed(e, ~0u));
        id unmodified = NewUTF8String(Typed(e, ShiftMask | LockMask));
        event = objc::Send<id>(objc_getClass("NSEvent"),
                               Sel<"keyEventWithType:location:modifierFlags:timestamp:windowNumber:context:"
                                   "characters:charactersIgnoringModifiers:isARepeat:keyCode:">(),
                               (NSEventType)(press ? NSKeyDown : NSKeyUp), at, flags, Now(), m->number, (id)nil,
                               characters, unmodified, (BOOL)(repeat ? YES : NO), keyCode);
    }
    Post(event);
}

// ---------- focus and the window manager ----------

void Focus(Connection &c, const XFocusChangeEvent &e) {
    if (e.mode == NotifyGrab || e.mode == NotifyUngrab || e.detail == NotifyPointer) return;
    Mirror *m = MirrorOf(c, e.window);
    if (!m) return;
    objc::Send<void>(m->window, Sel<"makeKeyWindow">());
    // Becoming key may have closed windows, this one's mirror among them.
    if ((m = MirrorOf(c, e.window))) objc::Send<void>(m->window, Sel<"makeMainWindow">());
}

void OnClientMessage(Connection &c, const XClientMessageEvent &e) {
    if (e.message_type != c.wmProtocols || (Atom)e.data.l[0] != c.wmDeleteWindow) return;
    Mirror *m = MirrorOf(c, e.window);
    if (m) objc::Send<void>(m->window, Sel<"performClose:">(), m->window);
}

// The window's place is asked of the display, so one look serves every move queued for it.
void OnConfigure(Connection &c, XConfigureEvent e) {
    XEvent later;
    while (XCheckTypedWindowEvent(c.display, e.window, ConfigureNotify, &later)) e = later.xconfigure;
    Mirror *m = MirrorOf(c, e.window);
    if (m && m->mapped) MirrorMovedOnDisplay(c, *m);
}

void OnProperty(Connection &c, const XPropertyEvent &e) {
    if (e.atom != c.wmState) return;
    if (Mirror *m = MirrorOf(c, e.window)) MirrorStateChangedOnDisplay(c, *m);
}

void OnExpose(Connection &c, const XExposeEvent &e) {
    Mirror *m = MirrorOf(c, e.window);
    if (m) CopyToWindow(c, *m, e.x, e.y, e.width, e.height);
}

}  // namespace

void HandleEvent(Connection &c, XEvent &event) {
    switch (event.type) {
    case ButtonPress: Button(c, event.xbutton, true); break;
    case ButtonRelease: Button(c, event.xbutton, false); break;
    case MotionNotify: Motion(c, event.xmotion); break;
    case KeyPress: Key(c, event.xkey, true); break;
    case KeyRelease: Key(c, event.xkey, false); break;
    case FocusIn: Focus(c, event.xfocus); break;
    case ClientMessage: OnClientMessage(c, event.xclient); break;
    case Expose: OnExpose(c, event.xexpose); break;
    case ConfigureNotify: OnConfigure(c, event.xconfigure); break;
    case PropertyNotify: OnProperty(c, event.xproperty); break;
    case MappingNotify: XRefreshKeyboardMapping(&event.xmapping); break;
    default: break;
    }
}

}  // namespace xscreen
