// "Input", a host class of this stand-in host (the real host has none): its shared methods post
// real toolkit events into the shared application's queue, as a user's mouse and keyboard would,
// for a script or a test to drive its own windows. Positions are given as the host gives them,
// from the top left of the window's content. Each posted event carries the window, its number,
// the Input clock's timestamp (Input.Clock, advancing 1/60 s per event), an event number, and the
// modifiers given; the toolkit's class-level input state (NSEvent's pressed buttons, modifier
// flags and mouse location) follows each event as it is posted. Nothing is dispatched until DoEvents or the end of
// the script's event.
#include <AppKit/AppKit.h>
#include <TKVPlatform/AppKitTesting.h>
#include <TKVPlatform/Testing.h>
#include <objc/message.h>
#undef Nil

#include <cctype>
#include <cmath>
#include <vector>
#include <string>

#include "HostClasses.h"
#include "QuietTrace.h"
#include "tkvhost/Host.h"

namespace tkvscript {

namespace {

host::Host &Engine() { return host::Host::Instance(); }


SEL S(const char *name) { return sel_registerName(name); }

constexpr double kFirstTimestamp = 1000.0;
constexpr double kTimestampStep = 1.0 / 60;
double gClock = kFirstTimestamp;
NSInteger gEventNumber = 0;
NSPoint gPointer = {0, 0};  // in the window of the last mouse event: where key events happen too

// The toolkit window of a host Window, or nil after raising the exception that says why not.
id WindowFor(REALobject window, const char *method) {
    if (!window) {
        RaiseHostException("NilObjectException", std::string("Input.") + method + " needs a Window, not Nil");
        return nil;
    }
    id toolkitWindow = ToolkitWindowOf(window);
    if (!toolkitWindow) RaiseHostException("RuntimeException", std::string("Input.") + method + ": the Window is closed");
    return toolkitWindow;
}

// A place given from the top left of the window's content, in the window's own coordinates.
NSPoint InWindow(id window, int32_t x, int32_t y) {
    id content = objc::Send<id>(window, S("contentView"));
    if (!content) return NSMakePoint(x, y);
    NSRect bounds = objc::Send<NSRect>(content, S("bounds"));
    bool flipped = objc::Send<BOOL>(content, S("isFlipped"));
    NSPoint local = NSMakePoint(bounds.origin.x + x,
                                flipped ? bounds.origin.y + y : bounds.origin.y + bounds.size.height - y);
    return objc::Send<NSPoint, NSPoint, id>(content, S("convertPoint:toView:"), local, nil);
}

TKVEventFields Fields(NSEventType type, id window, NSPoint location, NSUInteger modifiers) {
    TKVEventFields f{};
    f.type = type;
    f.window = window;
    f.locationInWindow = location;
    f.modifierFlags = modifiers;
    f.timestamp = gClock;
    gClock += kTimestampStep;
    return f;
}

void Post(const TKVEventFields &fields) {
    QuietTrace quiet;
    id event = TKVEventCreate(&fields);
    if (!event) return;
    id app = objc::Send<id>(objc_getClass("NSApplication"), S("sharedApplication"));
    objc::Send<void, id, BOOL>(app, S("postEvent:atStart:"), event, NO);
    objc::Send<void>(event, S("release"));
}

NSUInteger Modifiers(int32_t modifiers) { return static_cast<NSUInteger>(static_cast<uint32_t>(modifiers)); }

// A mouse event at (x, y) of the window's content; the pointer is there from now on.
void PostMouse(id window, NSEventType type, int32_t x, int32_t y, int32_t modifiers, int32_t clickCount) {
    QuietTrace quiet;
    NSPoint location = InWindow(window, x, y);
    TKVEventFields f = Fields(type, window, location, Modifiers(modifiers));
    bool button = type == NSLeftMouseDown || type == NSLeftMouseUp || type == NSLeftMouseDragged;
    if (button) {
        f.clickCount = clickCount;
        f.eventNumber = ++gEventNumber;
        f.pressure = type == NSLeftMouseUp ? 0.0f : 1.0f;
    }
    gPointer = location;
    Post(f);
}

bool ValidClickCount(int32_t clickCount, const char *method) {
    if (clickCount >= 1) return true;
    RaiseHostException("RuntimeException", std::string("Input.") + method + ": a click count is 1 or more, not " +
                                  std::to_string(clickCount));
    return false;
}

void Click(REALobject w, int32_t x, int32_t y, int32_t modifiers, int32_t clickCount) {
    id window = WindowFor(w, "Click");
    if (!window || !ValidClickCount(clickCount, "Click")) return;
    PostMouse(window, NSLeftMouseDown, x, y, modifiers, clickCount);
    PostMouse(window, NSLeftMouseUp, x, y, modifiers, clickCount);
}

void MouseDown(REALobject w, int32_t x, int32_t y, int32_t modifiers, int32_t clickCount) {
    id window = WindowFor(w, "MouseDown");
    if (window && ValidClickCount(clickCount, "MouseDown")) PostMouse(window, NSLeftMouseDown, x, y, modifiers, clickCount);
}

void MouseUp(REALobject w, int32_t x, int32_t y, int32_t modifiers, int32_t clickCount) {
    id window = WindowFor(w, "MouseUp");
    if (window && ValidClickCount(clickCount, "MouseUp")) PostMouse(window, NSLeftMouseUp, x, y, modifiers, clickCount);
}

// A press at (x1, y1), `steps` drags along the straight line, the last at (x2, y2), and the
// release there.
void Drag(REALobject w, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t steps) {
    id window = WindowFor(w, "Drag");
    if (!window) return;
    if (steps < 1 || steps > 10000) {
        RaiseHostException("RuntimeException", "Input.Drag takes 1 to 10000 steps, not " + std::to_string(steps));
        return;
    }
    PostMouse(window, NSLeftMouseDown, x1, y1, 0, 1);
    for (int32_t i = 1; i <= steps; ++i) {
        double t = static_cast<double>(i) / steps;
        auto along = [t](int32_t a, int32_t b) { return static_cast<int32_t>(std::lround(a + (double(b) - a) * t)); };
        PostMouse(window, NSLeftMouseDragged, along(x1, x2), along(y1, y2), 0, 1);
    }
    PostMouse(window, NSLeftMouseUp, x2, y2, 0, 1);
}

void Move(REALobject w, int32_t x, int32_t y, int32_t modifiers) {
    if (id window = WindowFor(w, "Move")) PostMouse(window, NSMouseMoved, x, y, modifiers, 0);
}

void Scroll(REALobject w, int32_t x, int32_t y, double dx, double dy) {
    id window = WindowFor(w, "Scroll");
    if (!window) return;
    QuietTrace quiet;
    TKVEventFields f = Fields(NSScrollWheel, window, InWindow(window, x, y), 0);
    f.deltaX = dx;
    f.deltaY = dy;
    Post(f);
}

void Flags(REALobject w, int32_t modifiers) {
    id window = WindowFor(w, "Flags");
    if (!window) return;
    QuietTrace quiet;
    Post(Fields(NSFlagsChanged, window, gPointer, Modifiers(modifiers)));
}

// The key of the US keyboard that types `c` (its virtual key code), and whether Shift is needed.
struct Key {
    unsigned short code;
    bool shift;
};

Key KeyFor(uint32_t c) {
    static const char kLower[] = "asdfhgzxcv\0bqweryt123465=97-80]ou[ip\0lj'k;\\,/nm.";  // codes 0 to 47
    static const char kUpper[] = "ASDFHGZXCV\0BQWERYT!@#$^%+(&_*)}OU{IP\0LJ\"K:|<?NM>";
    if (c == '\r' || c == '\n') return {36, false};
    if (c == '\t') return {48, false};
    if (c == ' ') return {49, false};
    if (c == '`') return {50, false};
    if (c == '~') return {50, true};
    if (c == 8 || c == 127) return {51, false};
    if (c == 27) return {53, false};
    for (unsigned short i = 0; i < sizeof kLower - 1; ++i) {
        if (kLower[i] && static_cast<uint32_t>(static_cast<unsigned char>(kLower[i])) == c) return {i, false};
        if (kUpper[i] && static_cast<uint32_t>(static_cast<unsigned char>(kUpper[i])) == c) return {i, true};
    }
    return {0xFFFF, false};  // no key of its own: typed through an input method
}

// The code points of UTF-8 text, each with its bytes.
std::vector<std::pair<uint32_t, std::string>> CodePoints(const std::string &text) {
    std::vector<std::pair<uint32_t, std::string>> out;
    for (size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        if (i + n > text.size()) n = 1;
        uint32_t c = n == 1 ? b : b & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back({c, text.substr(i, n)});
        i += n;
    }
    return out;
}

// A key-down and a key-up for each character. `characters` is what the key types with the
// modifiers (Control with a letter gives its control character); `charactersIgnoringModifiers`
// is the character with Shift alone.
void Type(REALobject w, REALstring text, int32_t modifiers) {
    id window = WindowFor(w, "Type");
    if (!window) return;
    QuietTrace quiet;
    std::string utf8 = text ? Engine().Text(text) : std::string();
    for (const auto &[c, bytes] : CodePoints(utf8)) {
        Key key = KeyFor(c);
        NSUInteger flags = Modifiers(modifiers) | (key.shift ? NSUInteger{NSShiftKeyMask} : 0);
        std::string typed = bytes;
        if ((flags & NSControlKeyMask) && c < 128 && std::isalpha(static_cast<int>(c)))
            typed = std::string(1, static_cast<char>(std::toupper(static_cast<int>(c)) & 0x1F));
        for (NSEventType type : {NSEventType{NSKeyDown}, NSEventType{NSKeyUp}}) {
            TKVEventFields f = Fields(type, window, gPointer, flags);
            f.characters = typed.c_str();
            f.charactersIgnoringModifiers = bytes.c_str();
            f.keyCode = key.code;
            TKVEventSetCurrentModifierFlags(flags);
            Post(f);
        }
    }
    TKVEventSetCurrentModifierFlags(Modifiers(modifiers));
}

double Clock() { return gClock; }

REALmethodDefinition gInputSharedMethods[] = {
    {Fn(&Click), nullptr,
     "Click(w as Window, x as integer, y as integer, modifiers as integer = 0, clickCount as integer = 1)", kMethodFlags},
    {Fn(&MouseDown), nullptr,
     "MouseDown(w as Window, x as integer, y as integer, modifiers as integer = 0, clickCount as integer = 1)",
     kMethodFlags},
    {Fn(&MouseUp), nullptr,
     "MouseUp(w as Window, x as integer, y as integer, modifiers as integer = 0, clickCount as integer = 1)",
     kMethodFlags},
    {Fn(&Drag), nullptr,
     "Drag(w as Window, x1 as integer, y1 as integer, x2 as integer, y2 as integer, steps as integer = 4)",
     kMethodFlags},
    {Fn(&Move), nullptr, "Move(w as Window, x as integer, y as integer, modifiers as integer = 0)", kMethodFlags},
    {Fn(&Scroll), nullptr, "Scroll(w as Window, x as integer, y as integer, dx as double, dy as double)", kMethodFlags},
    {Fn(&Type), nullptr, "Type(w as Window, text as string, modifiers as integer = 0)", kMethodFlags},
    {Fn(&Flags), nullptr, "Flags(w as Window, modifiers as integer)", kMethodFlags},
    {Fn(&Clock), nullptr, "Clock as double", kMethodFlags},
};

REALclassDefinition gInputRecord = MakeClassRecord({.name = "Input", .sharedMethods = gInputSharedMethods});

}  // namespace

void RegisterInputClass(host::Host &host) { host.RegisterHostClass(&gInputRecord); }

}  // namespace tkvscript
