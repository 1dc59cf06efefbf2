// Instance types of the AppKit stand-in's classes and the helpers their sources share.
// Internal to the platform library.
#pragma once

#include <AppKit/AppKit.h>
#include <Carbon/Carbon.h>
#include <TKVPlatform/AppKitTesting.h>

#include "../runtime/Object.h"
#include "../runtime/TwoEndedArray.h"

#include <cairo.h>

#include <list>
#include <string>
#include <string_view>
#include <vector>

struct NSWindowObject;

// Cocoa does not retain the next responder.
struct TKV_INTERNAL NSResponderObject : objc_object {
    id nextResponder = nil;
    platform::Strong menu;
    ~NSResponderObject();
};

// The view's plain stored state, in the same form as the window's (ViewState.cpp). The hidden
// flag has a setter of its own (View.cpp): hiding a view takes the first responder out of it.
#define TKV_VIEW_STORED_STATE(X)                                                                   \
    X(BOOL, hidden, "isHidden", "", NO)                                                           \
    X(BOOL, needsDisplay, "needsDisplay", "setNeedsDisplay:", NO)                                 \
    X(BOOL, autoresizesSubviews, "autoresizesSubviews", "setAutoresizesSubviews:", YES)           \
    X(BOOL, wantsLayer, "wantsLayer", "setWantsLayer:", NO)                                       \
    X(BOOL, wantsRestingTouches, "wantsRestingTouches", "setWantsRestingTouches:", NO)            \
    X(BOOL, acceptsTouchEvents, "acceptsTouchEvents", "setAcceptsTouchEvents:", NO)               \
    X(BOOL, canDrawConcurrently, "canDrawConcurrently", "setCanDrawConcurrently:", NO)            \
    X(NSUInteger, autoresizingMask, "autoresizingMask", "setAutoresizingMask:", NSViewNotSizable) \
    X(NSUInteger, focusRingType, "focusRingType", "setFocusRingType:", 0)                         \
    X(CGFloat, alphaValue, "alphaValue", "setAlphaValue:", 1.0f)

struct TKV_INTERNAL ViewStoredState {
#define TKV_STATE_MEMBER(type, member, getter, setter, initial) type member = initial;
    TKV_VIEW_STORED_STATE(TKV_STATE_MEMBER)
#undef TKV_STATE_MEMBER
};

// An affine map of the plane, in double precision: (x, y) -> (a x + c y + tx, b x + d y + ty).
struct TKV_INTERNAL AffineMap {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineMap Translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static AffineMap Scaling(double x, double y) { return {x, 0, 0, y, 0, 0}; }
    // Counterclockwise by `degrees`; multiples of 90 degrees are exact.
    static AffineMap Rotation(double degrees);

    void Apply(double &x, double &y) const {
        double nx = a * x + c * y + tx, ny = b * x + d * y + ty;
        x = nx;
        y = ny;
    }
    // This map after `first`: the point goes through `first`, then through this one.
    AffineMap After(const AffineMap &first) const {
        return {a * first.a + c * first.b, b * first.a + d * first.b, a * first.c + c * first.d,
                b * first.c + d * first.d, a * first.tx + c * first.ty + tx, b * first.tx + d * first.ty + ty};
    }
    AffineMap Inverse() const;
};

// A view's geometry. Its own coordinates map onto its frame in two steps: `toFrame` takes a point
// of the view's coordinate system to the frame's unrotated coordinates (origin at the frame
// origin; translated, scaled and rotated by the bounds operations), then the frame's rotation
// about its origin and its origin place it in the superview. `bounds` is what -bounds answers:
// the rectangle set, or after a rotation or a resize the enclosing rectangle of the frame seen in
// the view's own coordinates.
// A view's or window's animator proxy, made on the first `animator` (Animator.cpp). The object
// owns it; the proxy retains the object only while others hold the proxy too, so there is no
// cycle and a held proxy never outlives its object.
struct TKV_INTERNAL AnimatorSlot {
    id proxy = nil;
    AnimatorSlot() = default;
    AnimatorSlot(const AnimatorSlot &) = delete;
    AnimatorSlot &operator=(const AnimatorSlot &) = delete;
    ~AnimatorSlot();
};

struct TKV_INTERNAL NSViewObject : NSResponderObject {
    AnimatorSlot animator;
    ViewStoredState state;
    platform::Strong toolTip;
    NSRect frame{};
    NSRect bounds{};
    AffineMap toFrame;
    CGFloat frameRotation = 0;
    CGFloat boundsRotation = 0;
    bool rotatedEver = false;  // a rotation was ever set, even back to 0
    NSViewObject *superview = nullptr;  // not retained: the superview retains us
    NSWindowObject *windowOfContent = nullptr;  // set on a window's frame view only
    bool isFrameView = false;  // a window's frame view, even once its window is gone
    // The frame view at the top of this view's hierarchy (itself for a frame view that is
    // outermost), or nullptr when the outermost ancestor is no frame view: every view of a
    // hierarchy holds the same one, kept as views come and go, so that finding a view's window
    // does not walk up the tree.
    NSViewObject *topFrameView = nullptr;
    // Back to front; retained by subviewArray. Kept as that array is, so that a subview leaves
    // or joins at either end at the same cost however many there are.
    platform::rt::TwoEndedArray<NSViewObject *> subviews;
    platform::Strong subviewArray;  // what -subviews answers: the same views, in order
    // Where each subview stands, found without a search: a subview's `place` minus
    // `firstPlace` is its index, for the first `knownPlaces` subviews; the others are numbered
    // again when one of them is looked for. Removing or inserting at either end keeps every
    // place known.
    long long place = 0;
    long long firstPlace = 0;
    size_t knownPlaces = 0;
    ~NSViewObject();

    NSWindowObject *Window() const;
    bool IsDescendantOf(const NSViewObject *ancestor) const;
};

// A size constraint that was set either for the frame or for the content (the content form
// takes precedence in Cocoa); the other form is derived from it.
struct TKV_INTERNAL SizeConstraint {
    NSSize size{};
    bool isContent = false;
};

// The window's plain stored state: type, member, getter, setter and the value a new window
// starts with (Cocoa's defaults). One generic getter and setter serve every row
// (WindowState.cpp).
#define TKV_WINDOW_STORED_STATE(X)                                                                 \
    X(BOOL, dynamicDepthLimit, "hasDynamicDepthLimit", "setDynamicDepthLimit:", YES)              \
    X(BOOL, oneShot, "isOneShot", "setOneShot:", NO)                                              \
    X(BOOL, allowsToolTipsWhenInactive, "allowsToolTipsWhenApplicationIsInactive",                \
      "setAllowsToolTipsWhenApplicationIsInactive:", NO)                                          \
    X(BOOL, canBeVisibleOnAllSpaces, "canBeVisibleOnAllSpaces", "setCanBeVisibleOnAllSpaces:", NO) \
    X(BOOL, canBecomeVisibleWithoutLogin, "canBecomeVisibleWithoutLogin",                         \
      "setCanBecomeVisibleWithoutLogin:", NO)                                                     \
    X(BOOL, displaysWhenScreenProfileChanges, "displaysWhenScreenProfileChanges",                 \
      "setDisplaysWhenScreenProfileChanges:", NO)                                                 \
    X(BOOL, allowsConcurrentViewDrawing, "allowsConcurrentViewDrawing",                           \
      "setAllowsConcurrentViewDrawing:", YES)                                                     \
    X(BOOL, preventsTerminationWhenModal, "preventsApplicationTerminationWhenModal",              \
      "setPreventsApplicationTerminationWhenModal:", YES)                                         \
    X(BOOL, movable, "isMovable", "setMovable:", YES)                                             \
    X(BOOL, preservesContentDuringLiveResize, "preservesContentDuringLiveResize",                 \
      "setPreservesContentDuringLiveResize:", YES)                                                \
    X(BOOL, autodisplay, "isAutodisplay", "setAutodisplay:", YES)                                 \
    X(BOOL, canHide, "canHide", "setCanHide:", YES)                                               \
    X(BOOL, hidesOnDeactivate, "hidesOnDeactivate", "setHidesOnDeactivate:", NO)                  \
    X(BOOL, movableByWindowBackground, "isMovableByWindowBackground",                             \
      "setMovableByWindowBackground:", NO)                                                        \
    X(BOOL, hasShadow, "hasShadow", "setHasShadow:", YES)                                         \
    X(BOOL, opaque, "isOpaque", "setOpaque:", YES)                                                \
    X(BOOL, acceptsMouseMovedEvents, "acceptsMouseMovedEvents", "setAcceptsMouseMovedEvents:", NO) \
    X(BOOL, ignoresMouseEvents, "ignoresMouseEvents", "setIgnoresMouseEvents:", NO)               \
    X(BOOL, showsToolbarButton, "showsToolbarButton", "setShowsToolbarButton:", YES)              \
    X(BOOL, documentEdited, "isDocumentEdited", "setDocumentEdited:", NO)                         \
    X(BOOL, showsResizeIndicator, "showsResizeIndicator", "setShowsResizeIndicator:", YES)        \
    X(BOOL, excludedFromWindowsMenu, "isExcludedFromWindowsMenu", "setExcludedFromWindowsMenu:", NO) \
    X(int, depthLimit, "depthLimit", "setDepthLimit:", 0)                                         \
    X(NSUInteger, preferredBackingLocation, "preferredBackingLocation",                           \
      "setPreferredBackingLocation:", NSWindowBackingLocationDefault)                             \
    X(NSUInteger, sharingType, "sharingType", "setSharingType:", NSWindowSharingReadOnly)         \
    X(NSUInteger, collectionBehavior, "collectionBehavior", "setCollectionBehavior:", 0)          \
    X(CGFloat, alphaValue, "alphaValue", "setAlphaValue:", 1.0f)

struct TKV_INTERNAL WindowStoredState {
#define TKV_STATE_MEMBER(type, member, getter, setter, initial) type member = initial;
    TKV_WINDOW_STORED_STATE(TKV_STATE_MEMBER)
#undef TKV_STATE_MEMBER
};

// Windows in an order (the screen list, a window's child windows). A window keeps the iterator
// of its place in each list it is in, so leaving a list takes constant time however long the
// list is.
using WindowChain = std::list<NSWindowObject *>;
struct TKV_INTERNAL WindowPlace {
    WindowChain *chain = nullptr;  // nullptr: in no list
    WindowChain::iterator at;
};

// What a window keeps of its drawing, flushing and cursor rectangles: there is no window server
// here, so these record what a real one would have been asked to do.
struct TKV_INTERNAL WindowDisplayState {
    bool viewsNeedDisplay = false;
    int flushDisabled = 0;  // disableFlushWindow nests
    bool flushPending = false;  // a flushWindow came while flushing was disabled
    bool cursorRectsEnabled = true;
    bool cursorRectsValid = false;  // set up since they were last discarded or invalidated
    unsigned long displays = 0;
    unsigned long flushes = 0;
    unsigned long cursorRectResets = 0;
};

// A document-modal session: the window that runs as a sheet on this one and who hears when it
// ends. Nothing here is retained, as in Cocoa's NSApplication.
struct TKV_INTERNAL SheetSession {
    NSWindowObject *sheet = nullptr;
    id delegate = nil;
    SEL didEndSelector = nullptr;
    void *contextInfo = nullptr;
};

struct TKV_INTERNAL NSWindowObject : NSResponderObject {
    AnimatorSlot animator;
    WindowStoredState state;
    WindowDisplayState display;
    NSInteger level = NSNormalWindowLevel;
    platform::Strong miniwindowTitle;  // nil: the title
    platform::Strong representedFilename;
    platform::Strong representedURL;
    platform::Strong backgroundColor;
    platform::Strong colorSpace;
    platform::Strong miniwindowImage;
    id initialFirstResponder = nil;  // not retained, as in Cocoa
    NSRect frame{};
    NSUInteger styleMask = 0;
    NSBackingStoreType backingType = NSBackingStoreBuffered;
    NSInteger windowNumber = 0;
    SizeConstraint minSize;
    SizeConstraint maxSize;
    NSSize aspectRatio{0, 0};
    NSSize contentAspectRatio{0, 0};
    NSSize resizeIncrements{1, 1};
    NSSize contentResizeIncrements{1, 1};
    bool visible = false;
    bool miniaturized = false;
    NSRect userFrame{};  // the frame that zoom: goes back to
    BOOL releasedWhenClosed = YES;
    // The root of the window's view hierarchy, drawn around the content (title bar, border):
    // the content view's superview. It owns the content view as its subview.
    platform::Strong frameView;
    NSViewObject *contentView = nullptr;  // retained by the frame view
    id firstResponder = nil;  // nil means the window itself; not retained, as in Cocoa
    // The view that took the last mouse-down, until its mouse-up; not retained: forgotten when it
    // dies or leaves the window.
    id mouseDownView = nil;
    platform::Strong title;
    platform::Strong undoManager;  // made on first request
    WindowRef windowRef = nullptr;  // one retain owned by the window

    WindowPlace onScreen;  // in the screen list while visible
    NSWindowObject *parentWindow = nullptr;  // not retained, nor are the children
    NSWindowOrderingMode placeInParent = NSWindowAbove;
    WindowPlace amongSiblings;  // in the parent's childWindows
    WindowChain childWindows;  // in the order they were added
    SheetSession sheetSession;  // the sheet attached to this window, if any
    NSWindowObject *sheetParent = nullptr;  // the window this one runs as a sheet on
    bool hasRunAsSheet = false;
    ~NSWindowObject();
};

// An event: every field as the testing header lists them (the texts and the window are kept
// in the members below instead of the fields' own).
struct TKV_INTERNAL NSEventObject : objc_object {
    TKVEventFields fields{};
    platform::Strong characters;
    platform::Strong charactersIgnoringModifiers;
    platform::Strong window;
    void *userData = nullptr;  // an entered or exited event's: its tracking rectangle's
};

// NSText and NSTextView: a view that shows and edits a string (TextView.cpp). The selection is
// a range of UTF-16 units; `anchor` is the end of it that stays put while the selection is
// extended with the ...AndModifySelection: actions (the other end moves).
struct TKV_INTERNAL NSTextObject : NSViewObject {
    std::u16string text;
    NSRange selection{0, 0};
    NSUInteger anchor = 0;
    BOOL editable = YES;
    BOOL selectable = YES;
    BOOL fieldEditor = NO;
    BOOL allowsUndo = NO;  // Cocoa's default for a text view made in code
    BOOL drawsBackground = YES;
    bool editing = false;  // NSTextDidBeginEditingNotification posted, the end not yet
    // The typing operation that further typed characters extend, while it is the undo
    // manager's (retained here as well, so its retain count shows whether the manager still
    // holds it).
    platform::Strong typingRun;
    // The undo managers this view registered with: they hold actions aimed at it, which it
    // takes back when it goes away.
    std::vector<platform::Strong> undoManagers;
};

// ---------- shared helpers ----------

namespace __attribute__((visibility("hidden"))) appkit {

using platform::Sel;

Class ResponderClass();
Class ViewClass();
Class WindowClass();
Class EventClass();
Class UndoManagerClass();
Class ImageClass();
Class ScreenClass();

// The nearest view that is `a` or one of its ancestors and also `b` or one of its ancestors;
// nullptr when the two are in different hierarchies (or either is nullptr).
NSViewObject *SharedAncestor(NSViewObject *a, NSViewObject *b);

// The content rectangle for a frame and the frame for a content rectangle, by style.
NSRect ContentRectForFrameRect(NSRect frame, NSUInteger styleMask);
NSRect FrameRectForContentRect(NSRect content, NSUInteger styleMask);

// A new colour (+1) with components clamped to 0...1.
id NewColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);

// An image's pixels (NULL for a non-image or an image without pixels).
cairo_surface_t *ImageSurface(id image);

// The main screen's frame and visible frame (below the menu bar).
NSRect MainScreenFrame();
NSRect MainScreenVisibleFrame();
id MainScreen();

// The live window with this number, or nullptr.
NSWindowObject *WindowWithNumber(NSInteger number);
// Called when a view leaves a window (removed or destroyed): a first responder inside it goes
// back to the window.
void ViewLeavesWindow(NSViewObject *view, NSWindowObject *window);
// Called when a view has been taken out of the window's frame view: when it was the content
// view, the window has none from now on.
void ContentViewLeavesFrame(NSWindowObject *window, NSViewObject *view);

// ---------- the window's parts (Window*.cpp, FrameView.cpp) ----------

// A new frame view (+1) for the window, covering its frame.
id NewFrameView(NSWindowObject *window);
// Every view of the window's hierarchy, the frame view first, each parent before its
// subviews.
std::vector<NSViewObject *> ViewsOfWindow(const NSWindowObject *window);

// Puts the window on screen with the windows attached to it (child windows, its sheet),
// in front of or behind the windows of its level.
void OrderWindowIn(NSWindowObject *window, bool front);
// Takes the window and the windows attached to it off the screen; key and main status pass to
// the frontmost windows left that can take them.
void OrderWindowOut(NSWindowObject *window);
// Takes a child window from its parent (nothing for a window without one).
void DetachFromParent(NSWindowObject *window);
void MakeKey(NSWindowObject *window);
void MakeMain(NSWindowObject *window);
// The window moved by (dx, dy): the windows attached to it move with it.
void MoveAttachedWindows(NSWindowObject *window, CGFloat dx, CGFloat dy);
// The window is being deallocated: it leaves the screen, its family and its sheet session.
void WindowLeavesOrder(NSWindowObject *window);
// The window is being deallocated: the index of responders it refers to forgets it.
void WindowForgetsResponders(NSWindowObject *window);
// The window became key: cursor rectangles invalidated meanwhile are set up again.
void CursorRectsOnBecomingKey(NSWindowObject *window);

// The view's bounds recomputed from its frame size and coordinate system (after a resize or a
// rotation).
void UpdateBounds(NSViewObject *view);
// A coordinate computed in double precision, as float; a value within rounding noise of a whole
// number is that number (a quarter turn and back leaves no 1e-14 behind).
CGFloat ToCoordinate(double value);
// The rectangle enclosing the four corners of `rect` taken through `map`.
NSRect EnclosingRect(const AffineMap &map, NSRect rect);

// A responder is going away: windows that had it as first responder fall back to themselves.
void ResponderDies(NSResponderObject *responder);
// NSApplication's window queries (keyWindow, mainWindow, orderedWindows).
void AddApplicationWindowMethods(Class applicationClass);

// Class definitions, run in this order by the kit's one setup block (Kit.cpp).
void DefineResponderClasses();
void DefineViewClass();
void DefineWindowClass();
void DefineFrameViewClass();
void AddWindowOrderMethods(Class windowClass);
void AddWindowResponderMethods(Class windowClass);
void AddWindowStateMethods(Class windowClass);
void AddViewStateMethods(Class viewClass);
void DefineEventClass();
void DefineUndoManagerClass();
// The animator proxy of a view or window (Animator.cpp): the same one for the object's life.
id AnimatorFor(id object, AnimatorSlot &slot);
void DefineGraphicsClasses();
void DefineDrawing();
void DefineNotificationNames();

// What a window's display draws: `view` and its subviews inside `rect` (the view's own
// coordinates), onto `cr`, whose user space is already the view's.
void DrawViewsOnto(id view, NSRect rect, cairo_t *cr);

// ---------- text (Text*.cpp, KeyBindings.cpp) ----------

Class TextClass();
// Where movement and deletion go in a text, in UTF-16 units. Characters are user-perceived
// characters (grapheme clusters) and words come from ICU's break iterator; lines are the
// paragraphs the text's line separators delimit, as the text view does not wrap.
namespace text {
size_t NextCharacter(const std::u16string &s, size_t at);
size_t PreviousCharacter(const std::u16string &s, size_t at);
size_t PreviousCodePoint(const std::u16string &s, size_t at);
size_t NextWordEnd(const std::u16string &s, size_t at);
size_t PreviousWordStart(const std::u16string &s, size_t at);
// The word (or the run of spaces or punctuation) at `at`.
NSRange WordAt(const std::u16string &s, size_t at);
size_t LineStart(const std::u16string &s, size_t at);
size_t LineEnd(const std::u16string &s, size_t at);  // before the separator
size_t ParagraphStart(const std::u16string &s, size_t at);
size_t ParagraphEnd(const std::u16string &s, size_t at);
// The same column on the line above or below; the start or the end of the text past the first or
// last line.
size_t LineAbove(const std::u16string &s, size_t at);
size_t LineBelow(const std::u16string &s, size_t at);
}  // namespace text

// How an edit of the text view is made undoable.
enum class TextEdit {
    Typing,  // coalesced with the typing run it continues
    Delete,  // a deletion; a backward deletion of what the typing run typed belongs to the run
};
// Replaces `range` of the text by `with` as the user's edit: refused (with a beep) when the view
// is not editable; registered for undo when the view allows undo; posts the text notifications.
// The insertion point ends after the new text.
void EditText(NSTextObject *view, NSRange range, std::u16string_view with, TextEdit kind);
// Selects `range` (within the text) with `anchor` as its fixed end; a selection change ends the
// typing run.
void SelectText(NSTextObject *view, NSRange range, NSUInteger anchor);
// Ends the typing run: the next typed character starts a new undo group.
void BreakTypingRun(NSTextObject *view);
// Field editors end editing on Return and Tab instead of inserting them.
void EndEditing(NSTextObject *view);

// The standard key bindings: the commands a key press stands for, or none (the press is text,
// or nothing).
struct KeyCommands {
    SEL first = nullptr;
    SEL second = nullptr;
};
KeyCommands CommandsForKey(char16_t key, NSUInteger modifierFlags);

// The character boundary nearest to a point of the view's coordinates (TextDrawing.cpp).
NSUInteger TextIndexAtPoint(NSTextObject *view, NSPoint point);

void DefineTextClasses();
void AddTextActions(Class textClass);
void AddTextDrawing(Class textClass);
void AddKeyBindingMethods(Class responderClass);

// Counts one beep.
void Beep();
// Posts the window notification `name` (one of the optional names: nothing when the running
// system lacks it) with the window as its object.
void PostWindowNotification(NSWindowObject *window, id const *name);

// ---------- the event loop (Application.cpp, EventDispatch.cpp, TrackingRects.cpp) ----------

// The event, when `obj` is one, else nullptr.
NSEventObject *AsEvent(id obj);
// Defines NSApplication (a responder) with its event queue and window queries.
void DefineApplicationClass(Class responderClass);
// NSWindow's and NSView's event methods: dispatch by the window, hit testing, tracking
// rectangles. Run after the window and view classes are defined.
void DefineEventDispatch();
void AddViewTrackingMethods(Class viewClass);
// The view that took the window's mouse-down (nil: none), kept until the mouse-up.
void SetMouseDownView(NSWindowObject *window, id view);
void ForgetMouseDownView(NSWindowObject *window);
// The input state that NSEvent's class methods report follows an input event as it enters the
// queue: the pointer's place on the screen, the buttons held down, the modifier keys.
void InputFollowsEvent(const NSEventObject *event);
// The entered and exited events (+1 each, in the order they happen) that the pointer's move to
// the place of `event` causes: exits from the tracking rectangles it leaves, then entries into
// those it enters. Only mouse events with a window move the pointer.
std::vector<id> TrackingEventsFor(const NSEventObject *event);
// The owner of the tracking rectangle with this tag; false when the tag names none (it was
// removed, or its view or owner went away).
bool TrackingRectOwner(NSInteger tag, id *owner);
// A responder is going away: tracking rectangles of that view, or owned by it, go too.
void TrackingRectsForget(const objc_object *responder);

}  // namespace appkit
