// What the AppKit stand-in shows of itself to tests and to the host: events with any field
// values, the input state that NSEvent's class methods report, the host's turn of the event loop, undo and redo stacks filled with named actions,
// what windows displayed and flushed, and the beeps that NSBeep (and -performClose: on a window without a close button) sound.
// Not part of the Mac system's API.
#pragma once

#include <AppKit/AppKit.h>

#ifdef __cplusplus
extern "C" {
#endif

// Every field an NSEvent carries. Zero-fill it, set what the test needs, and make the event
// with TKVEventCreate. The field accessors still raise NSInternalInconsistencyException for an
// event of the wrong type, whatever values are stored.
typedef struct TKVEventFields {
    NSEventType type;
    short subtype;
    NSUInteger modifierFlags;
    NSTimeInterval timestamp;
    id window;  // retained by the event; nil for none
    NSInteger windowNumber;  // 0 with a window: the window's own number
    NSPoint locationInWindow;
    // mouse
    NSInteger clickCount;
    NSInteger buttonNumber;
    NSInteger eventNumber;
    float pressure;
    // keyboard; the texts are UTF-8, NULL reads as the empty string
    const char *characters;
    const char *charactersIgnoringModifiers;
    unsigned short keyCode;
    BOOL isARepeat;
    // scroll, move, drag
    CGFloat deltaX, deltaY, deltaZ;
    // tracking
    NSInteger trackingNumber;
    // kit-, system- and application-defined, periodic
    NSInteger data1, data2;
    // gestures
    CGFloat magnification;
    // tablet point
    NSInteger absoluteX, absoluteY, absoluteZ;
    NSUInteger buttonMask;
    float tangentialPressure;
    float rotation;
    NSPoint tilt;
    // tablet proximity
    NSUInteger deviceID;
    BOOL isEnteringProximity;
    NSUInteger vendorID;
    NSUInteger tabletID;
    NSUInteger pointingDeviceID;
    NSUInteger systemTabletID;
    NSUInteger vendorPointingDeviceType;
    NSUInteger pointingDeviceSerialNumber;
    unsigned long long uniqueID;
    NSUInteger capabilityMask;
    NSPointingDeviceType pointingDeviceType;
} TKVEventFields;

// A new NSEvent (retain count 1: the caller releases it) holding exactly these fields.
id TKVEventCreate(const TKVEventFields *fields);

// The input state that +[NSEvent pressedMouseButtons], +modifierFlags and +mouseLocation report.
void TKVEventSetPressedMouseButtons(NSUInteger buttons);
void TKVEventSetCurrentModifierFlags(NSUInteger flags);
void TKVEventSetMouseLocation(NSPoint location);
// The user's settings that +keyRepeatInterval, +keyRepeatDelay and +doubleClickInterval report.
void TKVEventSetKeyRepeatInterval(NSTimeInterval seconds);
void TKVEventSetKeyRepeatDelay(NSTimeInterval seconds);
void TKVEventSetDoubleClickInterval(NSTimeInterval seconds);
// Puts every class-level value back to its default (coalescing on as well).
void TKVEventResetInputState(void);

// The host's turn of the event loop: takes the events queued in the shared application (those
// posted before the call, and those put at the front of the queue while it runs) one at a time
// with -nextEventMatchingMask:untilDate:inMode:dequeue:, and hands each to -[NSApplication
// sendEvent:] inside an autorelease pool of its own, drained before the next. The current event
// is what it was before the call again after each one. Events posted during the call at the end
// of the queue wait for the next call. Answers how many events were dispatched. An exception
// from a dispatch ends the call and goes on to the caller; the events after it stay queued.
NSUInteger TKVApplicationDispatchQueuedEvents(void);
// One event of the host's turn: takes the first queued event and dispatches it as
// TKVApplicationDispatchQueuedEvents does (its own pool, the current event restored after it),
// for a host that ends each event of its own loop itself. NO when nothing is queued.
BOOL TKVApplicationDispatchNextEvent(void);
// The number of events in the shared application's queue.
NSUInteger TKVApplicationQueuedEventCount(void);

// Pushes one complete, closed group on the undo (or redo) stack of an NSUndoManager, named
// `actionName` (UTF-8; NULL for no name). The group holds no invocation: undoing or redoing it
// only moves it to the other stack.
void TKVUndoManagerPushUndoGroup(id undoManager, const char *actionName);
void TKVUndoManagerPushRedoGroup(id undoManager, const char *actionName);
// The number of groups on each stack.
NSUInteger TKVUndoManagerUndoCount(id undoManager);
NSUInteger TKVUndoManagerRedoCount(id undoManager);
// Ends the event for one manager: closes the group that groupsByEvent opened for the
// registrations made since (TKVRunLoopPassEnded, in AppKit/AppKit.h, does it for every manager,
// as the run loop does at the end of each event on the real system).
void TKVUndoManagerEndEvent(id undoManager);

// An image's pixel as cairo stores it (premultiplied 0xAARRGGBB); x from the left and y from the
// bottom edge, in pixels. 0 outside the image or for an image without pixels.
unsigned long TKVImagePixel(id image, long x, long yFromBottom);

// What a window was asked to do that a window server would show: how often it displayed its
// views (-display, -displayIfNeeded with views to draw), flushed its buffer to the screen
// (-flushWindow while flushing is enabled, on a buffered window) and set up its cursor
// rectangles (-resetCursorRects). All zero for anything that is not a window.
typedef struct TKVWindowCounts {
    unsigned long displays;
    unsigned long flushes;
    unsigned long cursorRectResets;
} TKVWindowCounts;
TKVWindowCounts TKVWindowGetCounts(id window);

// Beeps sounded so far (NSBeep, -performClose: without a close button, -noResponderFor:).
unsigned long TKVBeepCount(void);

#ifdef __cplusplus
}
#endif
