// NSEventTKV: the class record and its declaration tables. Every method reads one field of the
// wrapped event; the shared methods read and set the toolkit's input settings and state.
#include "classes/ClassRecords.h"
#include "classes/Passthrough.h"

#include <AppKit/AppKit.h>

#include <cstddef>
#include <iterator>

namespace tkv {

namespace {

using EventType = Integer32<NSEventType>;
using Signed = Integer32<NSInteger>;
using Unsigned = Integer32<NSUInteger>;
using EventWindow = KnownWrapper<"NSWindowTKV">;

// The instance data: Handle and one word no operation reads or writes.
struct EventData {
    id handle;
    uint32_t reserved;
};
static_assert(sizeof(EventData) == 8 && offsetof(EventData, handle) == 0);

REALmethodDefinition gMethods[] = {
    TKV_GETTER_ROW(description, string, String),
    TKV_GETTER_ROW(type, integer, EventType),
    TKV_GETTER_ROW(subtype, integer, SignedInteger16),
    TKV_GETTER_ROW(modifierFlags, integer, Unsigned),
    TKV_GETTER_ROW(timestamp, double, Double),
    TKV_GETTER_ROW(clickCount, integer, Signed),
    TKV_GETTER_ROW(buttonNumber, integer, Signed),
    TKV_GETTER_ROW(eventNumber, integer, Signed),
    TKV_GETTER_ROW(characters, string, String),
    TKV_GETTER_ROW(charactersIgnoringModifiers, string, String),
    TKV_GETTER_ROW(keyCode, integer, UnsignedInteger16),
    TKV_GETTER_ROW(isARepeat, boolean, Boolean),
    TKV_GETTER_ROW(deltaX, double, Float32),
    TKV_GETTER_ROW(deltaY, double, Float32),
    TKV_GETTER_ROW(deltaZ, double, Float32),
    TKV_GETTER_ROW(absoluteX, integer, Signed),
    TKV_GETTER_ROW(absoluteY, integer, Signed),
    TKV_GETTER_ROW(absoluteZ, integer, Signed),
    TKV_GETTER_ROW(buttonMask, integer, Unsigned),
    TKV_GETTER_ROW(tangentialPressure, double, Float32),
    TKV_GETTER_ROW(rotation, double, Float32),
    TKV_GETTER_ROW(tilt, NSPointTKV, PointObject),
    TKV_GETTER_ROW(window, NSWindowTKV, EventWindow),
    TKV_GETTER_ROW(locationInWindow, NSPointTKV, PointObject),
    TKV_GETTER_ROW(pressure, double, Float32),
    TKV_GETTER_ROW(trackingNumber, integer, Signed),
    TKV_GETTER_ROW(windowNumber, integer, Signed),
    TKV_GETTER_ROW(data1, integer, Signed),
    TKV_GETTER_ROW(data2, integer, Signed),
    TKV_GETTER_ROW(magnification, double, Float32),
    TKV_GETTER_ROW(deviceID, integer, Unsigned),
    TKV_GETTER_ROW(isEnteringProximity, boolean, Boolean),
    TKV_GETTER_ROW(vendorID, integer, Unsigned),
    TKV_GETTER_ROW(tabletID, integer, Unsigned),
    TKV_GETTER_ROW(pointingDeviceID, integer, Unsigned),
    TKV_GETTER_ROW(systemTabletID, integer, Unsigned),
    TKV_GETTER_ROW(vendorPointingDeviceType, integer, Unsigned),
    TKV_GETTER_ROW(pointingDeviceSerialNumber, integer, Unsigned),
    TKV_GETTER_ROW(uniqueID, UInt64, UnsignedInteger64),
    TKV_GETTER_ROW(capabilityMask, integer, Unsigned),
    TKV_GETTER_ROW(pointingDeviceType, integer, Integer32<NSPointingDeviceType>),
};

static_assert(std::size(gMethods) == 41);

// The toolkit's input settings and state, read from its event class.
REALmethodDefinition gSharedMethods[] = {
    TKV_SHARED_GETTER_ROW(NSEvent, keyRepeatInterval, double, Double),
    TKV_SHARED_GETTER_ROW(NSEvent, keyRepeatDelay, double, Double),
    TKV_SHARED_GETTER_ROW(NSEvent, doubleClickInterval, double, Double),
    TKV_SHARED_GETTER_ROW(NSEvent, pressedMouseButtons, UInt32, UnsignedInteger32),
    TKV_SHARED_GETTER_ROW(NSEvent, modifierFlags, UInt32, UnsignedInteger32),
    TKV_SHARED_GETTER_ROW(NSEvent, mouseLocation, NSPointTKV, PointObject),
    TKV_SHARED_GETTER_ROW(NSEvent, isMouseCoalescingEnabled, boolean, Boolean),
    TKV_SHARED_SETTER("NSEvent", "setMouseCoalescingEnabled:", Boolean, "setMouseCoalescingEnabled(Value as boolean)"),
};

static_assert(std::size(gSharedMethods) == 8);

// Spacing around "=" differs between groups and is kept as the host has always seen it.
REALconstant gConstants[] = {
    // Event types
    TKV_CONSTANT("NSLeftMouseDown=1"), TKV_CONSTANT("NSLeftMouseUp=2"), TKV_CONSTANT("NSRightMouseDown=3"),
    TKV_CONSTANT("NSRightMouseUp=4"), TKV_CONSTANT("NSMouseMoved=5"), TKV_CONSTANT("NSLeftMouseDragged=6"),
    TKV_CONSTANT("NSRightMouseDragged=7"), TKV_CONSTANT("NSMouseEntered=8"), TKV_CONSTANT("NSMouseExited=9"),
    TKV_CONSTANT("NSKeyDown=10"), TKV_CONSTANT("NSKeyUp=11"), TKV_CONSTANT("NSFlagsChanged=12"),
    TKV_CONSTANT("NSAppKitDefined=13"), TKV_CONSTANT("NSSystemDefined=14"), TKV_CONSTANT("NSApplicationDefined=15"),
    TKV_CONSTANT("NSPeriodic=16"), TKV_CONSTANT("NSCursorUpdate=17"), TKV_CONSTANT("NSScrollWheel=22"),
    TKV_CONSTANT("NSTabletPoint=23"), TKV_CONSTANT("NSTabletProximity=24"), TKV_CONSTANT("NSOtherMouseDown=25"),
    TKV_CONSTANT("NSOtherMouseUp=26"), TKV_CONSTANT("NSOtherMouseDragged=27"), TKV_CONSTANT("NSEventTypeGesture=29"),
    TKV_CONSTANT("NSEventTypeMagnify=30"), TKV_CONSTANT("NSEventTypeSwipe=31"), TKV_CONSTANT("NSEventTypeRotate=18"),
    TKV_CONSTANT("NSEventTypeBeginGesture=19"), TKV_CONSTANT("NSEventTypeEndGesture=20"),
    // Pen button masks (bits of buttonMask)
    TKV_CONSTANT("NSPenTipMask=1"), TKV_CONSTANT("NSPenLowerSideMask=2"), TKV_CONSTANT("NSPenUpperSideMask=4"),
    // Pointing-device types
    TKV_CONSTANT("NSUnknownPointingDevice=0"), TKV_CONSTANT("NSPenPointingDevice=1"),
    TKV_CONSTANT("NSCursorPointingDevice=2"), TKV_CONSTANT("NSEraserPointingDevice=3"),
    // Function-key characters
    TKV_CONSTANT("NSUpArrowFunctionKey = &hF700"), TKV_CONSTANT("NSDownArrowFunctionKey = &hF701"),
    TKV_CONSTANT("NSLeftArrowFunctionKey = &hF702"), TKV_CONSTANT("NSRightArrowFunctionKey = &hF703"),
    TKV_CONSTANT("NSF1FunctionKey = &hF704"), TKV_CONSTANT("NSF2FunctionKey = &hF705"),
    TKV_CONSTANT("NSF3FunctionKey = &hF706"), TKV_CONSTANT("NSF4FunctionKey = &hF707"),
    TKV_CONSTANT("NSF5FunctionKey = &hF708"), TKV_CONSTANT("NSF6FunctionKey = &hF709"),
    TKV_CONSTANT("NSF7FunctionKey = &hF70A"), TKV_CONSTANT("NSF8FunctionKey = &hF70B"),
    TKV_CONSTANT("NSF9FunctionKey = &hF70C"), TKV_CONSTANT("NSF10FunctionKey = &hF70D"),
    TKV_CONSTANT("NSF11FunctionKey = &hF70E"), TKV_CONSTANT("NSF12FunctionKey = &hF70F"),
    TKV_CONSTANT("NSF13FunctionKey = &hF710"), TKV_CONSTANT("NSF14FunctionKey = &hF711"),
    TKV_CONSTANT("NSF15FunctionKey = &hF712"), TKV_CONSTANT("NSF16FunctionKey = &hF713"),
    TKV_CONSTANT("NSF17FunctionKey = &hF714"), TKV_CONSTANT("NSF18FunctionKey = &hF715"),
    TKV_CONSTANT("NSF19FunctionKey = &hF716"), TKV_CONSTANT("NSF20FunctionKey = &hF717"),
    TKV_CONSTANT("NSF21FunctionKey = &hF718"), TKV_CONSTANT("NSF22FunctionKey = &hF719"),
    TKV_CONSTANT("NSF23FunctionKey = &hF71A"), TKV_CONSTANT("NSF24FunctionKey = &hF71B"),
    TKV_CONSTANT("NSF25FunctionKey = &hF71C"), TKV_CONSTANT("NSF26FunctionKey = &hF71D"),
    TKV_CONSTANT("NSF27FunctionKey = &hF71E"), TKV_CONSTANT("NSF28FunctionKey = &hF71F"),
    TKV_CONSTANT("NSF29FunctionKey = &hF720"), TKV_CONSTANT("NSF30FunctionKey = &hF721"),
    TKV_CONSTANT("NSF31FunctionKey = &hF722"), TKV_CONSTANT("NSF32FunctionKey = &hF723"),
    TKV_CONSTANT("NSF33FunctionKey = &hF724"), TKV_CONSTANT("NSF34FunctionKey = &hF725"),
    TKV_CONSTANT("NSF35FunctionKey = &hF726"), TKV_CONSTANT("NSInsertFunctionKey = &hF727"),
    TKV_CONSTANT("NSDeleteFunctionKey = &hF728"), TKV_CONSTANT("NSHomeFunctionKey = &hF729"),
    TKV_CONSTANT("NSBeginFunctionKey = &hF72A"), TKV_CONSTANT("NSEndFunctionKey = &hF72B"),
    TKV_CONSTANT("NSPageUpFunctionKey = &hF72C"), TKV_CONSTANT("NSPageDownFunctionKey = &hF72D"),
    TKV_CONSTANT("NSPrintScreenFunctionKey = &hF72E"), TKV_CONSTANT("NSScrollLockFunctionKey = &hF72F"),
    TKV_CONSTANT("NSPauseFunctionKey = &hF730"), TKV_CONSTANT("NSSysReqFunctionKey = &hF731"),
    TKV_CONSTANT("NSBreakFunctionKey = &hF732"), TKV_CONSTANT("NSResetFunctionKey = &hF733"),
    TKV_CONSTANT("NSStopFunctionKey = &hF734"), TKV_CONSTANT("NSMenuFunctionKey = &hF735"),
    TKV_CONSTANT("NSUserFunctionKey = &hF736"), TKV_CONSTANT("NSSystemFunctionKey = &hF737"),
    TKV_CONSTANT("NSPrintFunctionKey = &hF738"), TKV_CONSTANT("NSClearLineFunctionKey = &hF739"),
    TKV_CONSTANT("NSClearDisplayFunctionKey = &hF73A"), TKV_CONSTANT("NSInsertLineFunctionKey = &hF73B"),
    TKV_CONSTANT("NSDeleteLineFunctionKey = &hF73C"), TKV_CONSTANT("NSInsertCharFunctionKey = &hF73D"),
    TKV_CONSTANT("NSDeleteCharFunctionKey = &hF73E"), TKV_CONSTANT("NSPrevFunctionKey = &hF73F"),
    TKV_CONSTANT("NSNextFunctionKey = &hF740"), TKV_CONSTANT("NSSelectFunctionKey = &hF741"),
    TKV_CONSTANT("NSExecuteFunctionKey = &hF742"), TKV_CONSTANT("NSUndoFunctionKey = &hF743"),
    TKV_CONSTANT("NSRedoFunctionKey = &hF744"), TKV_CONSTANT("NSFindFunctionKey = &hF745"),
    TKV_CONSTANT("NSHelpFunctionKey = &hF746"), TKV_CONSTANT("NSModeSwitchFunctionKey = &hF747"),
    // Subtypes of toolkit-defined events
    TKV_CONSTANT("NSWindowExposedEventType = 0"), TKV_CONSTANT("NSApplicationActivatedEventType = 1"),
    TKV_CONSTANT("NSApplicationDeactivatedEventType = 2"), TKV_CONSTANT("NSWindowMovedEventType = 4"),
    TKV_CONSTANT("NSScreenChangedEventType = 8"), TKV_CONSTANT("NSAWTEventType = 16"),
    // Subtype of system-defined events
    TKV_CONSTANT("NSPowerOffEventType = 1"),
    // Subtypes of mouse events
    TKV_CONSTANT("NSMouseEventSubtype = 0"), TKV_CONSTANT("NSTabletPointEventSubtype = 1"),
    TKV_CONSTANT("NSTabletProximityEventSubtype = 2"), TKV_CONSTANT("NSTouchEventSubtype = 3"),
    // Event masks
    TKV_CONSTANT("NSLeftMouseDownMask = 2"), TKV_CONSTANT("NSLeftMouseUpMask = 4"),
    TKV_CONSTANT("NSRightMouseDownMask = 8"), TKV_CONSTANT("NSRightMouseUpMask = 16"),
    TKV_CONSTANT("NSMouseMovedMask = 32"), TKV_CONSTANT("NSLeftMouseDraggedMask = 64"),
    TKV_CONSTANT("NSRightMouseDraggedMask = 128"), TKV_CONSTANT("NSMouseEnteredMask = &h100"),
    TKV_CONSTANT("NSMouseExitedMask = &h200"), TKV_CONSTANT("NSKeyDownMask = &h400"),
    TKV_CONSTANT("NSKeyUpMask = &h800"), TKV_CONSTANT("NSFlagsChangedMask = &h1000"),
    TKV_CONSTANT("NSAppKitDefinedMask = &h2000"), TKV_CONSTANT("NSSystemDefinedMask = &h4000"),
    TKV_CONSTANT("NSApplicationDefinedMask = &h8000"), TKV_CONSTANT("NSPeriodicMask = &h10000"),
    TKV_CONSTANT("NSCursorUpdateMask = &h20000"), TKV_CONSTANT("NSScrollWheelMask = &h400000"),
    TKV_CONSTANT("NSTabletPointMask = &h800000"), TKV_CONSTANT("NSTabletProximityMask = &h1000000"),
    TKV_CONSTANT("NSOtherMouseDownMask = &h2000000"), TKV_CONSTANT("NSOtherMouseUpMask = &h4000000"),
    TKV_CONSTANT("NSOtherMouseDraggedMask = &h8000000"), TKV_CONSTANT("NSEventMaskGesture = &h20000000"),
    TKV_CONSTANT("NSEventMaskMagnify = &h40000000"), TKV_CONSTANT("NSEventMaskSwipe = &h80000000"),
    TKV_CONSTANT("NSEventMaskRotate = &h40000"), TKV_CONSTANT("NSEventMaskBeginGesture = &h80000"),
    TKV_CONSTANT("NSEventMaskEndGesture = &h100000"), TKV_CONSTANT("NSAnyEventMask = &hFFFFFFFF"),
    // Modifier-key masks (bits of modifierFlags)
    TKV_CONSTANT("NSAlphaShiftKeyMask = &h10000"), TKV_CONSTANT("NSShiftKeyMask = &h20000"),
    TKV_CONSTANT("NSControlKeyMask = &h40000"), TKV_CONSTANT("NSAlternateKeyMask = &h80000"),
    TKV_CONSTANT("NSCommandKeyMask = &h100000"), TKV_CONSTANT("NSNumericPadKeyMask = &h200000"),
    TKV_CONSTANT("NSHelpKeyMask = &h400000"), TKV_CONSTANT("NSFunctionKeyMask = &h800000"),
    TKV_CONSTANT("NSDeviceIndependentModifierFlagsMask = &hffff0000"),
};

static_assert(std::size(gConstants) == 158);

}  // namespace

REALclassDefinition &EventClassRecord() {
    static REALclassDefinition record = MakeWrapperClassRecord({
        .name = "NSEventTKV",
        .dataSize = sizeof(EventData),
        .methods = gMethods,
        .constants = gConstants,
        .sharedMethods = gSharedMethods,
    });
    return record;
}

}  // namespace tkv
