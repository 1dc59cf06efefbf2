// NSEvent: the fields of an event, the class-level input settings and the classic factories.
//
// Which event types each field is valid for (the others raise NSInternalInconsistencyException,
// as Cocoa documents):
//   any type           type, modifierFlags, timestamp, window, windowNumber, locationInWindow,
//                      context, description
//   mouse              clickCount, buttonNumber
//                      (mouse = left/right/other down, up and dragged, and mouse moved)
//   mouse, tracking    eventNumber   (tracking = mouse entered/exited, cursor update)
//   mouse, tablet pt   pressure
//   key down/up        characters, charactersIgnoringModifiers, isARepeat
//   key, flags changed keyCode
//   tracking           trackingNumber, userData
//   scroll, moved, dragged, swipe, tablet point
//                      deltaX, deltaY, deltaZ
//   kit/system/application defined, periodic
//                      data1, data2
//   those, mouse and tablet events
//                      subtype
//   tablet point (or a mouse event of subtype NSTabletPointEventSubtype)
//                      absoluteX/Y/Z, buttonMask, tangentialPressure, tilt; rotation also for
//                      rotate gestures
//   tablet proximity (or a mouse event of subtype NSTabletProximityEventSubtype)
//                      isEnteringProximity, vendorID, tabletID, pointingDeviceID, systemTabletID,
//                      vendorPointingDeviceType, pointingDeviceSerialNumber, uniqueID,
//                      capabilityMask, pointingDeviceType
//   either tablet kind deviceID
//   magnify gesture    magnification
// A tablet field of a pointer event that no tablet made (a plain mouse event, or the other
// tablet kind) answers 0 or NO, as Cocoa documents for events a tablet did not generate; only
// events of other kinds (keys, gestures...) raise for them.
#include "AppKitObjects.h"

#include <TKVPlatform/AppKitTesting.h>

#include <cstdio>
#include <string>
#include <type_traits>

using appkit::Sel;

namespace {

Class gEventClass = Nil;

// ---------- class-level input state ----------

struct InputState {
    NSTimeInterval keyRepeatInterval = 0.1;
    NSTimeInterval keyRepeatDelay = 0.5;
    NSTimeInterval doubleClickInterval = 0.5;
    NSUInteger pressedMouseButtons = 0;
    NSUInteger modifierFlags = 0;
    NSPoint mouseLocation{0, 0};
    BOOL mouseCoalescing = YES;
};
InputState gInput;

// ---------- which fields each type carries ----------

enum class Valid {
    Any, Mouse, MouseOrTracking, Pressure, Key, KeyOrFlags, Tracking, Delta, Defined, Subtype,
    TabletPoint, Rotation, TabletProximity, TabletAny, Magnify
};

constexpr unsigned long Bit(NSEventType t) { return 1UL << t; }
constexpr unsigned long kMouse = Bit(NSLeftMouseDown) | Bit(NSLeftMouseUp) | Bit(NSRightMouseDown) |
                                 Bit(NSRightMouseUp) | Bit(NSOtherMouseDown) | Bit(NSOtherMouseUp) |
                                 Bit(NSLeftMouseDragged) | Bit(NSRightMouseDragged) |
                                 Bit(NSOtherMouseDragged) | Bit(NSMouseMoved);
constexpr unsigned long kTracking = Bit(NSMouseEntered) | Bit(NSMouseExited) | Bit(NSCursorUpdate);
constexpr unsigned long kKey = Bit(NSKeyDown) | Bit(NSKeyUp);
constexpr unsigned long kDefined =
    Bit(NSAppKitDefined) | Bit(NSSystemDefined) | Bit(NSApplicationDefined) | Bit(NSPeriodic);
constexpr unsigned long kDelta = Bit(NSScrollWheel) | Bit(NSMouseMoved) | Bit(NSLeftMouseDragged) |
                                 Bit(NSRightMouseDragged) | Bit(NSOtherMouseDragged) |
                                 Bit(NSEventTypeSwipe) | Bit(NSTabletPoint);

bool Accepts(Valid valid, const TKVEventFields &f) {
    unsigned long bit = f.type < 32 ? Bit(f.type) : 0;
    bool isMouse = (bit & kMouse) != 0;
    bool tabletPoint = f.type == NSTabletPoint || (isMouse && f.subtype == NSTabletPointEventSubtype);
    bool tabletProximity =
        f.type == NSTabletProximity || (isMouse && f.subtype == NSTabletProximityEventSubtype);
    switch (valid) {
    case Valid::Any: return true;
    case Valid::Mouse: return bit & kMouse;
    case Valid::MouseOrTracking: return bit & (kMouse | kTracking);
    case Valid::Pressure: return bit & (kMouse | Bit(NSTabletPoint));
    case Valid::Key: return bit & kKey;
    case Valid::KeyOrFlags: return bit & (kKey | Bit(NSFlagsChanged));
    case Valid::Tracking: return bit & kTracking;
    case Valid::Delta: return bit & kDelta;
    case Valid::Defined: return bit & kDefined;
    case Valid::Subtype: return bit & (kDefined | kMouse | Bit(NSTabletPoint) | Bit(NSTabletProximity));
    case Valid::TabletPoint: return tabletPoint;
    case Valid::Rotation: return tabletPoint || f.type == NSEventTypeRotate;
    case Valid::TabletProximity: return tabletProximity;
    case Valid::TabletAny: return tabletPoint || tabletProximity;
    case Valid::Magnify: return f.type == NSEventTypeMagnify;
    }
    return false;
}

const char *TypeName(NSEventType type) {
    switch (type) {
    case NSLeftMouseDown: return "LMouseDown";
    case NSLeftMouseUp: return "LMouseUp";
    case NSRightMouseDown: return "RMouseDown";
    case NSRightMouseUp: return "RMouseUp";
    case NSMouseMoved: return "MouseMoved";
    case NSLeftMouseDragged: return "LMouseDragged";
    case NSRightMouseDragged: return "RMouseDragged";
    case NSMouseEntered: return "MouseEntered";
    case NSMouseExited: return "MouseExited";
    case NSKeyDown: return "KeyDown";
    case NSKeyUp: return "KeyUp";
    case NSFlagsChanged: return "FlagsChanged";
    case NSAppKitDefined: return "AppKitDefined";
    case NSSystemDefined: return "SysDefined";
    case NSApplicationDefined: return "ApplicationDefined";
    case NSPeriodic: return "Periodic";
    case NSCursorUpdate: return "CursorUpdate";
    case NSEventTypeRotate: return "Rotate";
    case NSEventTypeBeginGesture: return "BeginGesture";
    case NSEventTypeEndGesture: return "EndGesture";
    case NSScrollWheel: return "ScrollWheel";
    case NSTabletPoint: return "TabletPoint";
    case NSTabletProximity: return "TabletProximity";
    case NSOtherMouseDown: return "OMouseDown";
    case NSOtherMouseUp: return "OMouseUp";
    case NSOtherMouseDragged: return "OMouseDragged";
    case NSEventTypeGesture: return "Gesture";
    case NSEventTypeMagnify: return "Magnify";
    case NSEventTypeSwipe: return "Swipe";
    default: return "Unknown";
    }
}

std::string DescriptionText(const NSEventObject *e) {
    const TKVEventFields &f = e->fields;
    char text[256];
    std::snprintf(text, sizeof text, "NSEvent: type=%s loc=(%g,%g) time=%g flags=0x%lx win=%p winNum=%ld ctxt=0x0",
                  TypeName(f.type), f.locationInWindow.x, f.locationInWindow.y, f.timestamp,
                  f.modifierFlags, (void *)e->window.get(), f.windowNumber);
    std::string s = text;
    if (Accepts(Valid::Key, f)) s += " chars=\"" + platform::UTF8(e->characters) + "\"";
    if (Accepts(Valid::KeyOrFlags, f)) s += " keyCode=" + std::to_string(f.keyCode);
    if (Accepts(Valid::Mouse, f))
        s += " evNum=" + std::to_string(f.eventNumber) + " click=" + std::to_string(f.clickCount);
    return s;
}

// The tablet fields' rows: on a pointer event that does not carry them they read as zero.
bool IsTabletRow(Valid valid) {
    return valid == Valid::TabletPoint || valid == Valid::Rotation || valid == Valid::TabletProximity ||
           valid == Valid::TabletAny;
}
bool IsPointerEvent(const TKVEventFields &f) {
    return f.type < 32 && (Bit(f.type) & (kMouse | Bit(NSTabletPoint) | Bit(NSTabletProximity)));
}

[[noreturn]] void RaiseInvalid(const NSEventObject *e, SEL cmd) {
    platform::Raise(NSInternalInconsistencyException, "-[NSEvent %s]: Invalid message sent to event \"%s\"",
               sel_getName(cmd), DescriptionText(e).c_str());
}

// One getter per field row: checks the event type, then answers the stored value.
template <auto Member, Valid V>
auto Field(NSEventObject *self, SEL cmd)
    -> std::remove_cvref_t<decltype(std::declval<TKVEventFields &>().*Member)> {
    if (!Accepts(V, self->fields)) {
        if (IsTabletRow(V) && IsPointerEvent(self->fields)) return {};
        RaiseInvalid(self, cmd);
    }
    return self->fields.*Member;
}

#define TKV_EVENT_FIELDS(X)                                  \
    X(type, Any)                                             \
    X(modifierFlags, Any)                                    \
    X(timestamp, Any)                                        \
    X(windowNumber, Any)                                     \
    X(locationInWindow, Any)                                 \
    X(subtype, Subtype)                                      \
    X(clickCount, Mouse)                                     \
    X(buttonNumber, Mouse)                                   \
    X(eventNumber, MouseOrTracking)                          \
    X(pressure, Pressure)                                    \
    X(keyCode, KeyOrFlags)                                   \
    X(isARepeat, Key)                                        \
    X(deltaX, Delta)                                         \
    X(deltaY, Delta)                                         \
    X(deltaZ, Delta)                                         \
    X(trackingNumber, Tracking)                              \
    X(data1, Defined)                                        \
    X(data2, Defined)                                        \
    X(magnification, Magnify)                                \
    X(absoluteX, TabletPoint)                                \
    X(absoluteY, TabletPoint)                                \
    X(absoluteZ, TabletPoint)                                \
    X(buttonMask, TabletPoint)                               \
    X(tangentialPressure, TabletPoint)                       \
    X(tilt, TabletPoint)                                     \
    X(rotation, Rotation)                                    \
    X(deviceID, TabletAny)                                   \
    X(isEnteringProximity, TabletProximity)                  \
    X(vendorID, TabletProximity)                             \
    X(tabletID, TabletProximity)                             \
    X(pointingDeviceID, TabletProximity)                     \
    X(systemTabletID, TabletProximity)                       \
    X(vendorPointingDeviceType, TabletProximity)             \
    X(pointingDeviceSerialNumber, TabletProximity)           \
    X(uniqueID, TabletProximity)                             \
    X(capabilityMask, TabletProximity)                       \
    X(pointingDeviceType, TabletProximity)

id Characters(NSEventObject *self, SEL cmd) {
    if (!Accepts(Valid::Key, self->fields)) RaiseInvalid(self, cmd);
    return self->characters;
}
id CharactersIgnoringModifiers(NSEventObject *self, SEL cmd) {
    if (!Accepts(Valid::Key, self->fields)) RaiseInvalid(self, cmd);
    return self->charactersIgnoringModifiers;
}
void *UserData(NSEventObject *self, SEL cmd) {
    if (!Accepts(Valid::Tracking, self->fields)) RaiseInvalid(self, cmd);
    return self->userData;
}
id Window(NSEventObject *self, SEL) { return self->window; }
id Context(NSEventObject *, SEL) { return nil; }
id Description(NSEventObject *self, SEL) { return platform::MakeString(DescriptionText(self)); }

// ---------- making events ----------

id StringOrEmpty(id s) { return s ? s : TKVConstantString(""); }

// A new event (+1) with the given fields; the window comes from its number when not given.
NSEventObject *NewEvent(const TKVEventFields &f, id characters, id charactersIgnoringModifiers) {
    auto *e = static_cast<NSEventObject *>(platform::AllocateInstance(gEventClass));
    e->fields = f;
    e->fields.characters = nullptr;
    e->fields.charactersIgnoringModifiers = nullptr;
    e->characters = StringOrEmpty(characters);
    e->charactersIgnoringModifiers = StringOrEmpty(charactersIgnoringModifiers);
    id window = f.window;
    if (!window && f.windowNumber > 0) window = appkit::WindowWithNumber(f.windowNumber);
    e->window = window;
    e->fields.window = nil;
    if (window && f.windowNumber == 0)
        e->fields.windowNumber = objc::Send<NSInteger>(window, Sel<"windowNumber">());
    return e;
}

void RequireType(const char *factory, NSEventType type, unsigned long allowed) {
    if (type >= 32 || !(Bit(type) & allowed))
        platform::Raise(NSInternalInconsistencyException, "+[NSEvent %s]: invalid event type %lu", factory, type);
}

TKVEventFields Common(NSEventType type, NSPoint location, NSUInteger flags, NSTimeInterval time,
                      NSInteger windowNumber) {
    TKVEventFields f{};
    f.type = type;
    f.locationInWindow = location;
    f.modifierFlags = flags;
    f.timestamp = time;
    f.windowNumber = windowNumber;
    return f;
}

id MouseEvent(objc_class *, SEL, NSEventType type, NSPoint location, NSUInteger flags,
              NSTimeInterval time, NSInteger windowNumber, id, NSInteger eventNumber,
              NSInteger clickCount, float pressure) {
    RequireType("mouseEventWithType:...", type, kMouse);
    TKVEventFields f = Common(type, location, flags, time, windowNumber);
    f.eventNumber = eventNumber;
    f.clickCount = clickCount;
    f.pressure = pressure;
    f.buttonNumber = (type == NSRightMouseDown || type == NSRightMouseUp || type == NSRightMouseDragged) ? 1
                     : (type == NSOtherMouseDown || type == NSOtherMouseUp || type == NSOtherMouseDragged)
                         ? 2
                         : 0;
    return platform::Autorelease(NewEvent(f, nil, nil));
}

id KeyEvent(objc_class *, SEL, NSEventType type, NSPoint location, NSUInteger flags,
            NSTimeInterval time, NSInteger windowNumber, id, id characters, id unmodified,
            BOOL isARepeat, unsigned short keyCode) {
    RequireType("keyEventWithType:...", type, kKey | Bit(NSFlagsChanged));
    TKVEventFields f = Common(type, location, flags, time, windowNumber);
    f.isARepeat = isARepeat;
    f.keyCode = keyCode;
    return platform::Autorelease(NewEvent(f, characters, unmodified));
}

id EnterExitEvent(objc_class *, SEL, NSEventType type, NSPoint location, NSUInteger flags,
                  NSTimeInterval time, NSInteger windowNumber, id, NSInteger eventNumber,
                  NSInteger trackingNumber, void *userData) {
    RequireType("enterExitEventWithType:...", type, kTracking);
    TKVEventFields f = Common(type, location, flags, time, windowNumber);
    f.eventNumber = eventNumber;
    f.trackingNumber = trackingNumber;
    NSEventObject *e = NewEvent(f, nil, nil);
    e->userData = userData;
    return platform::Autorelease(e);
}

id OtherEvent(objc_class *, SEL, NSEventType type, NSPoint location, NSUInteger flags,
              NSTimeInterval time, NSInteger windowNumber, id, short subtype, NSInteger data1,
              NSInteger data2) {
    RequireType("otherEventWithType:...", type, kDefined);
    TKVEventFields f = Common(type, location, flags, time, windowNumber);
    f.subtype = subtype;
    f.data1 = data1;
    f.data2 = data2;
    return platform::Autorelease(NewEvent(f, nil, nil));
}

// ---------- class-level settings ----------

NSTimeInterval KeyRepeatInterval(objc_class *, SEL) { return gInput.keyRepeatInterval; }
NSTimeInterval KeyRepeatDelay(objc_class *, SEL) { return gInput.keyRepeatDelay; }
NSTimeInterval DoubleClickInterval(objc_class *, SEL) { return gInput.doubleClickInterval; }
NSUInteger PressedMouseButtons(objc_class *, SEL) { return gInput.pressedMouseButtons; }
NSUInteger CurrentModifierFlags(objc_class *, SEL) { return gInput.modifierFlags; }
NSPoint MouseLocation(objc_class *, SEL) { return gInput.mouseLocation; }
BOOL IsMouseCoalescingEnabled(objc_class *, SEL) { return gInput.mouseCoalescing; }
void SetMouseCoalescingEnabled(objc_class *, SEL, BOOL on) { gInput.mouseCoalescing = on ? YES : NO; }

}  // namespace

namespace appkit {

Class EventClass() { return gEventClass; }

NSEventObject *AsEvent(id obj) { return platform::As<NSEventObject>(obj, gEventClass); }

void InputFollowsEvent(const NSEventObject *event) {
    const TKVEventFields &f = event->fields;
    unsigned long bit = f.type < 32 ? Bit(f.type) : 0;
    constexpr unsigned long kInput = kMouse | kKey | Bit(NSFlagsChanged) | Bit(NSScrollWheel);
    if (!(bit & kInput)) return;
    gInput.modifierFlags = f.modifierFlags & NSDeviceIndependentModifierFlagsMask;
    if (!(bit & (kMouse | Bit(NSScrollWheel)))) return;
    // A mouse event's location is in its window's base coordinates, or on the screen when it
    // has no window.
    NSPoint at = f.locationInWindow;
    if (auto *window = platform::As<NSWindowObject>(event->window, WindowClass())) {
        at.x += window->frame.origin.x;
        at.y += window->frame.origin.y;
    }
    gInput.mouseLocation = at;
    NSUInteger button = f.buttonNumber >= 0 && f.buttonNumber < 32 ? 1UL << f.buttonNumber : 0;
    switch (f.type) {
    case NSLeftMouseDown:
    case NSRightMouseDown:
    case NSOtherMouseDown: gInput.pressedMouseButtons |= button; break;
    case NSLeftMouseUp:
    case NSRightMouseUp:
    case NSOtherMouseUp: gInput.pressedMouseButtons &= ~button; break;
    default: break;
    }
}

void DefineEventClass() {
    gEventClass = platform::DefineClass<NSEventObject>("NSEvent", objc_getClass("NSObject"));
#define TKV_FIELD_ROW(name, valid) platform::Method(#name, &Field<&TKVEventFields::name, Valid::valid>),
    platform::AddMethods(gEventClass, {
        TKV_EVENT_FIELDS(TKV_FIELD_ROW)
        platform::Method("characters", &Characters),
        platform::Method("charactersIgnoringModifiers", &CharactersIgnoringModifiers),
        platform::Method("userData", &UserData),
        platform::Method("window", &Window),
        platform::Method("context", &Context),
        platform::Method("description", &Description),
    });
#undef TKV_FIELD_ROW
    platform::AddClassMethods(gEventClass, {
        platform::Method("mouseEventWithType:location:modifierFlags:timestamp:windowNumber:context:eventNumber:"
                    "clickCount:pressure:",
                    &MouseEvent),
        platform::Method("keyEventWithType:location:modifierFlags:timestamp:windowNumber:context:characters:"
                    "charactersIgnoringModifiers:isARepeat:keyCode:",
                    &KeyEvent),
        platform::Method("enterExitEventWithType:location:modifierFlags:timestamp:windowNumber:context:"
                    "eventNumber:trackingNumber:userData:",
                    &EnterExitEvent),
        platform::Method("otherEventWithType:location:modifierFlags:timestamp:windowNumber:context:subtype:"
                    "data1:data2:",
                    &OtherEvent),

        platform::Method("keyRepeatInterval", &KeyRepeatInterval),
        platform::Method("keyRepeatDelay", &KeyRepeatDelay),
        platform::Method("doubleClickInterval", &DoubleClickInterval),
        platform::Method("pressedMouseButtons", &PressedMouseButtons),
        platform::Method("modifierFlags", &CurrentModifierFlags),
        platform::Method("mouseLocation", &MouseLocation),
        platform::Method("isMouseCoalescingEnabled", &IsMouseCoalescingEnabled),
        platform::Method("setMouseCoalescingEnabled:", &SetMouseCoalescingEnabled),
    });
}

}  // namespace appkit

extern "C" {

id TKVEventCreate(const TKVEventFields *fields) {
    if (!fields) platform::Fatal("TKVEventCreate: fields is NULL");
    platform::EnsureLoaded();
    id characters = fields->characters ? platform::NewString(fields->characters) : nil;
    id unmodified =
        fields->charactersIgnoringModifiers ? platform::NewString(fields->charactersIgnoringModifiers) : nil;
    NSEventObject *e = NewEvent(*fields, characters, unmodified);
    platform::Release(characters);
    platform::Release(unmodified);
    return e;
}

void TKVEventSetPressedMouseButtons(NSUInteger buttons) { gInput.pressedMouseButtons = buttons; }
void TKVEventSetCurrentModifierFlags(NSUInteger flags) { gInput.modifierFlags = flags; }
void TKVEventSetMouseLocation(NSPoint location) { gInput.mouseLocation = location; }
void TKVEventSetKeyRepeatInterval(NSTimeInterval seconds) { gInput.keyRepeatInterval = seconds; }
void TKVEventSetKeyRepeatDelay(NSTimeInterval seconds) { gInput.keyRepeatDelay = seconds; }
void TKVEventSetDoubleClickInterval(NSTimeInterval seconds) { gInput.doubleClickInterval = seconds; }
void TKVEventResetInputState(void) { gInput = InputState{}; }

}  // extern "C"
