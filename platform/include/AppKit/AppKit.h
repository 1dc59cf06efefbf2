// AppKit: application, responder, view, window, event, undo manager, image, colour, colour space,
// screen and menu. Objects are used through messages (objc/message.h); this header gives the
// C-level names: constants, notification names and the few C functions of the kit.
#pragma once

#include <ApplicationServices/ApplicationServices.h>
#include <Foundation/Foundation.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---------- Application ----------

// Starts the kit for a bundle loaded into a non-Cocoa host. Always YES here.
BOOL NSApplicationLoad(void);
// The shared application once +[NSApplication sharedApplication] has run, else nil.
extern id NSApp;
// Sounds the system beep (here: counts it; see TKVPlatform/AppKitTesting.h).
void NSBeep(void);

// The run-loop modes of the kit, for -nextEventMatchingMask:untilDate:inMode:dequeue: (the
// default mode, NSDefaultRunLoopMode, is Foundation's).
extern id const NSEventTrackingRunLoopMode;
extern id const NSModalPanelRunLoopMode;

// How a modal session ended: the code -[NSApplication endSheet:] hands the sheet's delegate.
enum {
    NSRunStoppedResponse = -1000,
    NSRunAbortedResponse = -1001,
    NSRunContinuesResponse = -1002,
};

// ---------- Windows ----------

enum {
    NSBorderlessWindowMask = 0,
    NSTitledWindowMask = 1 << 0,
    NSClosableWindowMask = 1 << 1,
    NSMiniaturizableWindowMask = 1 << 2,
    NSResizableWindowMask = 1 << 3,
    NSTexturedBackgroundWindowMask = 1 << 8,
    NSUnscaledWindowMask = 1 << 11,
    NSUnifiedTitleAndToolbarWindowMask = 1 << 12,
};

typedef NSUInteger NSBackingStoreType;
enum {
    NSBackingStoreRetained = 0,
    NSBackingStoreNonretained = 1,
    NSBackingStoreBuffered = 2,
};

typedef NSUInteger NSWindowBackingLocation;
enum {
    NSWindowBackingLocationDefault = 0,
    NSWindowBackingLocationVideoMemory = 1,
    NSWindowBackingLocationMainMemory = 2,
};

typedef NSUInteger NSWindowSharingType;
enum { NSWindowSharingNone = 0, NSWindowSharingReadOnly = 1, NSWindowSharingReadWrite = 2 };

// Window levels as the kit numbers them (kCGNormalWindowLevel and friends).
enum {
    NSNormalWindowLevel = 0,
    NSFloatingWindowLevel = 3,
    NSSubmenuWindowLevel = 3,
    NSTornOffMenuWindowLevel = 3,
    NSModalPanelWindowLevel = 8,
    NSMainMenuWindowLevel = 24,
    NSStatusWindowLevel = 25,
    NSPopUpMenuWindowLevel = 101,
    NSScreenSaverWindowLevel = 1000,
};

typedef NSUInteger NSWindowButton;
enum {
    NSWindowCloseButton = 0,
    NSWindowMiniaturizeButton = 1,
    NSWindowZoomButton = 2,
    NSWindowToolbarButton = 3,
    NSWindowDocumentIconButton = 4,
};

// Height of a titled window's title bar, in points: the frame is the content rectangle plus
// this much at the top.
#define TKV_TITLE_BAR_HEIGHT 22.0f

// ---------- Events ----------

typedef NSUInteger NSEventType;
enum {
    NSLeftMouseDown = 1,
    NSLeftMouseUp = 2,
    NSRightMouseDown = 3,
    NSRightMouseUp = 4,
    NSMouseMoved = 5,
    NSLeftMouseDragged = 6,
    NSRightMouseDragged = 7,
    NSMouseEntered = 8,
    NSMouseExited = 9,
    NSKeyDown = 10,
    NSKeyUp = 11,
    NSFlagsChanged = 12,
    NSAppKitDefined = 13,
    NSSystemDefined = 14,
    NSApplicationDefined = 15,
    NSPeriodic = 16,
    NSCursorUpdate = 17,
    NSEventTypeRotate = 18,
    NSEventTypeBeginGesture = 19,
    NSEventTypeEndGesture = 20,
    NSScrollWheel = 22,
    NSTabletPoint = 23,
    NSTabletProximity = 24,
    NSOtherMouseDown = 25,
    NSOtherMouseUp = 26,
    NSOtherMouseDragged = 27,
    NSEventTypeGesture = 29,
    NSEventTypeMagnify = 30,
    NSEventTypeSwipe = 31,
};

// Event masks: 1 << type.
#define NSEventMaskFromType(type) (1UL << (type))
enum {
    NSLeftMouseDownMask = 1 << NSLeftMouseDown,
    NSLeftMouseUpMask = 1 << NSLeftMouseUp,
    NSRightMouseDownMask = 1 << NSRightMouseDown,
    NSRightMouseUpMask = 1 << NSRightMouseUp,
    NSMouseMovedMask = 1 << NSMouseMoved,
    NSLeftMouseDraggedMask = 1 << NSLeftMouseDragged,
    NSRightMouseDraggedMask = 1 << NSRightMouseDragged,
    NSMouseEnteredMask = 1 << NSMouseEntered,
    NSMouseExitedMask = 1 << NSMouseExited,
    NSKeyDownMask = 1 << NSKeyDown,
    NSKeyUpMask = 1 << NSKeyUp,
    NSFlagsChangedMask = 1 << NSFlagsChanged,
    NSAppKitDefinedMask = 1 << NSAppKitDefined,
    NSSystemDefinedMask = 1 << NSSystemDefined,
    NSApplicationDefinedMask = 1 << NSApplicationDefined,
    NSPeriodicMask = 1 << NSPeriodic,
    NSCursorUpdateMask = 1 << NSCursorUpdate,
    NSEventMaskRotate = 1 << NSEventTypeRotate,
    NSEventMaskBeginGesture = 1 << NSEventTypeBeginGesture,
    NSEventMaskEndGesture = 1 << NSEventTypeEndGesture,
    NSScrollWheelMask = 1 << NSScrollWheel,
    NSTabletPointMask = 1 << NSTabletPoint,
    NSTabletProximityMask = 1 << NSTabletProximity,
    NSOtherMouseDownMask = 1 << NSOtherMouseDown,
    NSOtherMouseUpMask = 1 << NSOtherMouseUp,
    NSOtherMouseDraggedMask = 1 << NSOtherMouseDragged,
    NSEventMaskGesture = 1 << NSEventTypeGesture,
    NSEventMaskMagnify = 1 << NSEventTypeMagnify,
};
#define NSEventMaskSwipe (1UL << NSEventTypeSwipe)
#define NSAnyEventMask 0xffffffffUL

// Characters of the function keys, as NSEvent reports them: consecutive from U+F700.
enum {
    NSUpArrowFunctionKey = 0xF700, NSDownArrowFunctionKey, NSLeftArrowFunctionKey, NSRightArrowFunctionKey,
    NSF1FunctionKey, NSF2FunctionKey, NSF3FunctionKey, NSF4FunctionKey, NSF5FunctionKey, NSF6FunctionKey,
    NSF7FunctionKey, NSF8FunctionKey, NSF9FunctionKey, NSF10FunctionKey, NSF11FunctionKey, NSF12FunctionKey,
    NSF13FunctionKey, NSF14FunctionKey, NSF15FunctionKey, NSF16FunctionKey, NSF17FunctionKey,
    NSF18FunctionKey, NSF19FunctionKey, NSF20FunctionKey, NSF21FunctionKey, NSF22FunctionKey,
    NSF23FunctionKey, NSF24FunctionKey, NSF25FunctionKey, NSF26FunctionKey, NSF27FunctionKey,
    NSF28FunctionKey, NSF29FunctionKey, NSF30FunctionKey, NSF31FunctionKey, NSF32FunctionKey,
    NSF33FunctionKey, NSF34FunctionKey, NSF35FunctionKey, NSInsertFunctionKey, NSDeleteFunctionKey,
    NSHomeFunctionKey, NSBeginFunctionKey, NSEndFunctionKey, NSPageUpFunctionKey, NSPageDownFunctionKey,
    NSPrintScreenFunctionKey, NSScrollLockFunctionKey, NSPauseFunctionKey, NSSysReqFunctionKey,
    NSBreakFunctionKey, NSResetFunctionKey, NSStopFunctionKey, NSMenuFunctionKey, NSUserFunctionKey,
    NSSystemFunctionKey, NSPrintFunctionKey, NSClearLineFunctionKey, NSClearDisplayFunctionKey,
    NSInsertLineFunctionKey, NSDeleteLineFunctionKey, NSInsertCharFunctionKey, NSDeleteCharFunctionKey,
    NSPrevFunctionKey, NSNextFunctionKey, NSSelectFunctionKey, NSExecuteFunctionKey, NSUndoFunctionKey,
    NSRedoFunctionKey, NSFindFunctionKey, NSHelpFunctionKey, NSModeSwitchFunctionKey,
};

enum {
    NSAlphaShiftKeyMask = 1 << 16,
    NSShiftKeyMask = 1 << 17,
    NSControlKeyMask = 1 << 18,
    NSAlternateKeyMask = 1 << 19,
    NSCommandKeyMask = 1 << 20,
    NSNumericPadKeyMask = 1 << 21,
    NSHelpKeyMask = 1 << 22,
    NSFunctionKeyMask = 1 << 23,
};
#define NSDeviceIndependentModifierFlagsMask 0xffff0000UL

// What -[NSView addTrackingRect:owner:userData:assumeInside:] answers: the rectangle's tag,
// which the entered and exited events carry as their tracking number.
typedef NSInteger NSTrackingRectTag;

// Subtypes of mouse events.
enum {
    NSMouseEventSubtype = 0,
    NSTabletPointEventSubtype = 1,
    NSTabletProximityEventSubtype = 2,
    NSTouchEventSubtype = 3,
};
// Subtypes of NSAppKitDefined and NSSystemDefined events.
enum {
    NSWindowExposedEventType = 0,
    NSApplicationActivatedEventType = 1,
    NSApplicationDeactivatedEventType = 2,
    NSWindowMovedEventType = 4,
    NSScreenChangedEventType = 8,
    NSAWTEventType = 16,
};
enum { NSPowerOffEventType = 1 };

// Bits of -buttonMask on tablet events.
enum { NSPenTipMask = 1, NSPenLowerSideMask = 2, NSPenUpperSideMask = 4 };

typedef NSUInteger NSPointingDeviceType;
enum {
    NSUnknownPointingDevice = 0,
    NSPenPointingDevice = 1,
    NSCursorPointingDevice = 2,
    NSEraserPointingDevice = 3,
};

// ---------- Views ----------

// Where -[NSView addSubview:positioned:relativeTo:] puts a subview (the window ordering modes).
typedef NSInteger NSWindowOrderingMode;
enum { NSWindowAbove = 1, NSWindowBelow = -1, NSWindowOut = 0 };

enum {
    NSViewNotSizable = 0,
    NSViewMinXMargin = 1,
    NSViewWidthSizable = 2,
    NSViewMaxXMargin = 4,
    NSViewMinYMargin = 8,
    NSViewHeightSizable = 16,
    NSViewMaxYMargin = 32,
};

// ---------- Drawing ----------

typedef NSUInteger NSCompositingOperation;
enum {
    NSCompositeClear = 0,
    NSCompositeCopy = 1,
    NSCompositeSourceOver = 2,
    NSCompositeSourceIn = 3,
    NSCompositeSourceOut = 4,
    NSCompositeSourceAtop = 5,
    NSCompositeDestinationOver = 6,
    NSCompositeDestinationIn = 7,
    NSCompositeDestinationOut = 8,
    NSCompositeDestinationAtop = 9,
    NSCompositeXOR = 10,
    NSCompositePlusDarker = 11,
    NSCompositeHighlight = 12,
    NSCompositePlusLighter = 13,
};

// Intersect the current graphics context's clip with a rectangle in user space; fill one with
// the current fill colour (-[NSColor set], -setFill), NSRectFill with NSCompositeCopy.
// Without a current context they do nothing. An operation the kit cannot draw
// (NSCompositePlusDarker, or an unknown value) raises NSInvalidArgumentException.
void NSRectClip(NSRect rect);
void NSRectFill(NSRect rect);
void NSRectFillUsingOperation(NSRect rect, NSCompositingOperation op);

// Raised by -[NSImage lockFocus] for an image that cannot take the focus (an empty size).
extern id const NSImageCacheException;

// ---------- Notification names (NSString constants) ----------

extern id const NSViewFrameDidChangeNotification;
extern id const NSViewFocusDidChangeNotification;
extern id const NSViewBoundsDidChangeNotification;
extern id const NSViewGlobalFrameDidChangeNotification;
// Optional: absent from the legacy platform variant (weak: test the address for NULL).
extern id const NSViewDidUpdateTrackingAreasNotification __attribute__((weak));

extern id const NSWindowDidBecomeKeyNotification;
extern id const NSWindowDidBecomeMainNotification;
extern id const NSWindowDidChangeScreenNotification;
extern id const NSWindowDidDeminiaturizeNotification;
extern id const NSWindowDidExposeNotification;
extern id const NSWindowDidMiniaturizeNotification;
extern id const NSWindowDidMoveNotification;
extern id const NSWindowDidResignKeyNotification;
extern id const NSWindowDidResignMainNotification;
extern id const NSWindowDidResizeNotification;
extern id const NSWindowDidUpdateNotification;
extern id const NSWindowWillCloseNotification;
extern id const NSWindowWillMiniaturizeNotification;
extern id const NSWindowWillMoveNotification;
extern id const NSWindowWillBeginSheetNotification;
extern id const NSWindowDidEndSheetNotification;
extern id const NSWindowDidChangeScreenProfileNotification;
// Optional: absent from the legacy platform variant (weak: test the address for NULL).
extern id const NSWindowWillStartLiveResizeNotification __attribute__((weak));
extern id const NSWindowDidEndLiveResizeNotification __attribute__((weak));

// ---------- Text ----------

// Posted by a text view (the notification's object) when the user's first edit begins after it
// became first responder, after every edit of the user's (typing, deleting, undo and redo, not a
// program's -setString:), and when editing ends: it resigned first responder, or, as a field
// editor, was given Return or Tab.
extern id const NSTextDidBeginEditingNotification;
extern id const NSTextDidChangeNotification;
extern id const NSTextDidEndEditingNotification;

// ---------- Platform extension (not in the Mac system's kit) ----------

// Writes an NSImage's pixels as a PNG file. NO when `image` is not an NSImage, has no pixels
// (zero size) or the file cannot be written.
BOOL TKVImageWritePNG(id image, const char *path);

// What the run loop does at the end of each pass, after the event it handled: every undo
// manager that opened a group by itself for that event (groupsByEvent) closes it. Whatever runs
// the event loop (the application's, or a host's own) calls it once per event.
void TKVRunLoopPassEnded(void);

#ifdef __cplusplus
}
#endif
