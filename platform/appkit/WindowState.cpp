/* NSWindow's state and appearance: the stored flags and numbers of TKV_WINDOW_STORED_STATE,
   the computed read-only state, titles and represented files, colours and related objects, and
   the drawing and cursor actions, which have nothing to draw on here and only keep their
   counters. */
#include "AppKitObjects.h"

#include <string>
#include <type_traits>

using appkit::Sel;

namespace {

template <class> struct MemberOf;
template <class C, class T> struct MemberOf<T C::*> { using type = T; };
template <auto Member> using MemberType = typename MemberOf<decltype(Member)>::type;

template <auto Member> MemberType<Member> GetStored(NSWindowObject *self, SEL) { return self->state.*Member; }
template <auto Member> void SetStored(NSWindowObject *self, SEL, MemberType<Member> value) {
    if constexpr (std::is_same_v<MemberType<Member>, BOOL>)
        self->state.*Member = value ? YES : NO;
    else
        self->state.*Member = value;
}

/* ---------- computed state ---------- */

BOOL Yes(NSWindowObject *, SEL) { return YES; }
BOOL No(NSWindowObject *, SEL) { return NO; }
BOOL AreCursorRectsEnabled(NSWindowObject *self, SEL) { return self->cursorRectsDisabled == 0; }
BOOL IsFlushWindowDisabled(NSWindowObject *self, SEL) { return self->flushDisabled > 0; }
NSUInteger BackingLocation(NSWindowObject *, SEL) { return NSWindowBackingLocationMainMemory; }
NSInteger GState(NSWindowObject *self, SEL) { return self->windowNumber; }
NSInteger ResizeFlags(NSWindowObject *, SEL) { return 0; }
void SetBackingType(NSWindowObject *self, SEL, NSBackingStoreType type) {
    if (type > NSBackingStoreBuffered)
        tkv::Raise(NSInvalidArgumentException, "-[NSWindow setBackingType:]: unknown backing store type %lu",
                   type);
    self->backingType = type;
}

/* ---------- titles and represented files ---------- */

id MiniwindowTitle(NSWindowObject *self, SEL) {
    return self->miniwindowTitle ? self->miniwindowTitle.get() : self->title.get();
}
void SetMiniwindowTitle(NSWindowObject *self, SEL, id title) { self->miniwindowTitle = title; }
id RepresentedFilename(NSWindowObject *self, SEL) {
    return self->representedFilename ? self->representedFilename.get() : TKVConstantString("");
}
void SetRepresentedFilename(NSWindowObject *self, SEL, id path) { self->representedFilename = path; }

/* The title becomes the file's name, the last component of the path. */
void SetTitleWithRepresentedFilename(NSWindowObject *self, SEL, id path) {
    if (!path)
        tkv::Raise(NSInvalidArgumentException, "-[NSWindow setTitleWithRepresentedFilename:]: path is nil");
    self->representedFilename = path;
    std::string text = tkv::UTF8(path);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    size_t slash = text.rfind('/');
    std::string name = slash == std::string::npos || text.size() == 1 ? text : text.substr(slash + 1);
    self->title = tkv::Strong::Adopt(tkv::NewString(name));
}
id RepresentedURL(NSWindowObject *self, SEL) { return self->representedURL; }
void SetRepresentedURL(NSWindowObject *self, SEL, id url) { self->representedURL = url; }

/* ---------- colours and related objects ---------- */

/* Cocoa's window background is a light grey. */
id BackgroundColor(NSWindowObject *self, SEL) {
    if (!self->backgroundColor)
        self->backgroundColor = tkv::Strong::Adopt(appkit::NewColor(0.93f, 0.93f, 0.93f, 1));
    return self->backgroundColor;
}
void SetBackgroundColor(NSWindowObject *self, SEL, id color) { self->backgroundColor = color; }
id ColorSpace(NSWindowObject *self, SEL) {
    return self->colorSpace ? self->colorSpace.get()
                            : objc::Send<id>(objc_getClass("NSColorSpace"), Sel("genericRGBColorSpace"));
}
void SetColorSpace(NSWindowObject *self, SEL, id space) { self->colorSpace = space; }
id MiniwindowImage(NSWindowObject *self, SEL) { return self->miniwindowImage; }
void SetMiniwindowImage(NSWindowObject *self, SEL, id image) { self->miniwindowImage = image; }

/* The animation proxy stands for the window itself: changes through it take effect at once. */
id Animator(NSWindowObject *self, SEL) { return self; }
id ParentWindow(NSWindowObject *self, SEL) { return self->parentWindow; }
void SetParentWindow(NSWindowObject *self, SEL, id parent) {
    auto *p = tkv::As<NSWindowObject>(parent, appkit::WindowClass());
    if (parent && !p)
        tkv::Raise(NSInvalidArgumentException, "-[NSWindow setParentWindow:]: %s is not a window",
                   object_getClassName(parent));
    self->parentWindow = p;
}
id NoObject(NSWindowObject *, SEL) { return nil; }
id InitialFirstResponder(NSWindowObject *self, SEL) { return self->initialFirstResponder; }
void SetInitialFirstResponder(NSWindowObject *self, SEL, id view) {
    if (view && !tkv::As<NSViewObject>(view, appkit::ViewClass()))
        tkv::Raise(NSInvalidArgumentException, "-[NSWindow setInitialFirstResponder:]: %s is not a view",
                   object_getClassName(view));
    self->initialFirstResponder = view;
}

/* ---------- events ---------- */

/* Key events go to the first responder; other kinds have no target here yet. */
void SendEvent(NSWindowObject *self, SEL, id event) {
    if (!event) return;
    NSEventType type = objc::Send<NSEventType>(event, Sel("type"));
    id target = objc::Send<id>(self, Sel("firstResponder"));
    if (type == NSKeyDown) objc::Send<void>(target, Sel("keyDown:"), event);
    if (type == NSKeyUp) objc::Send<void>(target, Sel("keyUp:"), event);
    if (type == NSFlagsChanged) objc::Send<void>(target, Sel("flagsChanged:"), event);
}

/* ---------- actions ---------- */

void DisableCursorRects(NSWindowObject *self, SEL) { ++self->cursorRectsDisabled; }
void EnableCursorRects(NSWindowObject *self, SEL) {
    if (self->cursorRectsDisabled > 0) --self->cursorRectsDisabled;
}
void DisableFlushWindow(NSWindowObject *self, SEL) { ++self->flushDisabled; }
void EnableFlushWindow(NSWindowObject *self, SEL) {
    if (self->flushDisabled > 0) --self->flushDisabled;
}
void Nothing(NSWindowObject *, SEL) {}
void NothingWith(NSWindowObject *, SEL, id) {}
void NothingWithFlag(NSWindowObject *, SEL, BOOL) {}
void NothingWithRect(NSWindowObject *, SEL, NSRect) {}

#define TKV_WINDOW_QUIET_ACTIONS(X)                                                              \
    X("discardCachedImage") X("restoreCachedImage") X("discardCursorRects") X("resetCursorRects") \
    X("disableScreenUpdatesUntilFlush") X("becomeKeyWindow") X("resignKeyWindow")               \
    X("becomeMainWindow") X("resignMainWindow") X("displayIfNeeded") X("display")               \
    X("flushWindow") X("flushWindowIfNeeded") X("update") X("invalidateShadow")

#define TKV_WINDOW_QUIET_SENDER_ACTIONS(X)                                                       \
    X("toggleToolbarShown:") X("selectNextKeyView:") X("selectPreviousKeyView:") X("print:")    \
    X("invalidateCursorRectsForView:") X("selectKeyViewPrecedingView:")                         \
    X("selectKeyViewFollowingView:")

}  // namespace

namespace appkit {

void AddWindowStateMethods(Class w) {
    /* Every stored value is read-write: a getter row and a setter row each. */
#define TKV_STATE_ROWS(type, member, getter, setter, initial)      \
    tkv::Method(getter, &GetStored<&WindowStoredState::member>), \
    tkv::Method(setter, &SetStored<&WindowStoredState::member>),
#define TKV_QUIET_ROW(selector) tkv::Method(selector, &Nothing),
#define TKV_QUIET_SENDER_ROW(selector) tkv::Method(selector, &NothingWith),
    tkv::AddMethods(w, {
        TKV_WINDOW_STORED_STATE(TKV_STATE_ROWS)

        tkv::Method("canStoreColor", &Yes),
        tkv::Method("isOnActiveSpace", &Yes),
        tkv::Method("isSheet", &No),
        tkv::Method("worksWhenModal", &No),
        tkv::Method("inLiveResize", &No),
        tkv::Method("areCursorRectsEnabled", &AreCursorRectsEnabled),
        tkv::Method("isFlushWindowDisabled", &IsFlushWindowDisabled),
        tkv::Method("backingLocation", &BackingLocation),
        tkv::Method("gState", &GState),
        tkv::Method("resizeFlags", &ResizeFlags),
        tkv::Method("setBackingType:", &SetBackingType),

        tkv::Method("miniwindowTitle", &MiniwindowTitle),
        tkv::Method("setMiniwindowTitle:", &SetMiniwindowTitle),
        tkv::Method("representedFilename", &RepresentedFilename),
        tkv::Method("setRepresentedFilename:", &SetRepresentedFilename),
        tkv::Method("setTitleWithRepresentedFilename:", &SetTitleWithRepresentedFilename),
        tkv::Method("representedURL", &RepresentedURL),
        tkv::Method("setRepresentedURL:", &SetRepresentedURL),

        tkv::Method("backgroundColor", &BackgroundColor),
        tkv::Method("setBackgroundColor:", &SetBackgroundColor),
        tkv::Method("colorSpace", &ColorSpace),
        tkv::Method("setColorSpace:", &SetColorSpace),
        tkv::Method("miniwindowImage", &MiniwindowImage),
        tkv::Method("setMiniwindowImage:", &SetMiniwindowImage),
        tkv::Method("animator", &Animator),
        tkv::Method("parentWindow", &ParentWindow),
        tkv::Method("setParentWindow:", &SetParentWindow),
        tkv::Method("attachedSheet", &NoObject),
        tkv::Method("currentEvent", &NoObject),
        tkv::Method("initialFirstResponder", &InitialFirstResponder),
        tkv::Method("setInitialFirstResponder:", &SetInitialFirstResponder),
        tkv::Method("sendEvent:", &SendEvent),

        tkv::Method("disableCursorRects", &DisableCursorRects),
        tkv::Method("enableCursorRects", &EnableCursorRects),
        tkv::Method("disableFlushWindow", &DisableFlushWindow),
        tkv::Method("enableFlushWindow", &EnableFlushWindow),
        tkv::Method("useOptimizedDrawing:", &NothingWithFlag),
        tkv::Method("cacheImageInRect:", &NothingWithRect),
        TKV_WINDOW_QUIET_ACTIONS(TKV_QUIET_ROW)
        TKV_WINDOW_QUIET_SENDER_ACTIONS(TKV_QUIET_SENDER_ROW)
    });
#undef TKV_STATE_ROWS
#undef TKV_QUIET_ROW
#undef TKV_QUIET_SENDER_ROW
}

}  // namespace appkit
