// NSWindow's state and appearance: the stored flags and numbers of TKV_WINDOW_STORED_STATE,
// the computed read-only state, titles and represented files, colours and related objects,
// cursor rectangles, and displaying and flushing. There is no window server to draw for here:
// displaying and flushing keep what a real window would have done (TKVWindowGetCounts), and the
// actions without any effect here are the rows of TKV_WINDOW_QUIET_ACTIONS.
#include "AppKitObjects.h"
#include "screen/WindowServer.h"

#include <TKVPlatform/AppKitTesting.h>

#include <string>
#include <type_traits>
#include <vector>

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
    appkit::ScreenNotice(self, TKVScreenWindowAppearance);
}

// ---------- computed state ----------

BOOL Yes(NSWindowObject *, SEL) { return YES; }
BOOL No(NSWindowObject *, SEL) { return NO; }
NSUInteger BackingLocation(NSWindowObject *, SEL) { return NSWindowBackingLocationMainMemory; }
NSInteger GState(NSWindowObject *self, SEL) { return self->windowNumber; }
NSInteger ResizeFlags(NSWindowObject *, SEL) { return 0; }
void SetBackingType(NSWindowObject *self, SEL, NSBackingStoreType type) {
    if (type > NSBackingStoreBuffered)
        platform::Raise(NSInvalidArgumentException, "-[NSWindow setBackingType:]: unknown backing store type %lu",
                   type);
    self->backingType = type;
}

// ---------- titles and represented files ----------

id MiniwindowTitle(NSWindowObject *self, SEL) {
    return self->miniwindowTitle ? self->miniwindowTitle.get() : self->title.get();
}
void SetMiniwindowTitle(NSWindowObject *self, SEL, id title) { self->miniwindowTitle = title; }
// A window without a represented file answers the empty path, as Cocoa does.
id RepresentedFilename(NSWindowObject *self, SEL) {
    return self->representedFilename ? self->representedFilename.get() : TKVConstantString("");
}
void SetRepresentedFilename(NSWindowObject *self, SEL, id path) { self->representedFilename = path; }

// The path as a title bar shows a file: its name first, then the folder it is in, as
// "file.txt  --  /Users/me/Documents" (trailing slashes aside). A path of one component, or the
// root, is its own title.
std::string TitleForPath(const std::string &path) {
    std::string text = path;
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    size_t slash = text.rfind('/');
    if (slash == std::string::npos || text.size() == 1) return text;
    std::string folder = slash == 0 ? "/" : text.substr(0, slash);
    return text.substr(slash + 1) + "  --  " + folder;
}

// The path becomes the represented file, and the title shows it.
void SetTitleWithRepresentedFilename(NSWindowObject *self, SEL, id path) {
    if (!path)
        platform::Raise(NSInvalidArgumentException, "-[NSWindow setTitleWithRepresentedFilename:]: path is nil");
    platform::Strong keep(path);
    objc::Send<void>(self, Sel<"setRepresentedFilename:">(), path);
    platform::Strong title = platform::Strong::Adopt(platform::NewString(TitleForPath(platform::UTF8(path))));
    objc::Send<void>(self, Sel<"setTitle:">(), title.get());
}
id RepresentedURL(NSWindowObject *self, SEL) { return self->representedURL; }
void SetRepresentedURL(NSWindowObject *self, SEL, id url) { self->representedURL = url; }

// ---------- colours and related objects ----------

// Refuses an argument that is neither nil nor of the named class.
void CheckKind(id object, const char *className, const char *selector) {
    if (object && !platform::As<objc_object>(object, objc_getClass(className)))
        platform::Raise(NSInvalidArgumentException, "-[NSWindow %s]: %s is not an %s", selector,
                   object_getClassName(object), className);
}

// Cocoa's window background is a light grey; setting nil goes back to it.
id BackgroundColor(NSWindowObject *self, SEL) {
    if (!self->backgroundColor)
        self->backgroundColor = platform::Strong::Adopt(appkit::NewColor(0.93f, 0.93f, 0.93f, 1));
    return self->backgroundColor;
}
void SetBackgroundColor(NSWindowObject *self, SEL, id color) {
    CheckKind(color, "NSColor", "setBackgroundColor:");
    self->backgroundColor = color;
}
id ColorSpace(NSWindowObject *self, SEL) {
    return self->colorSpace ? self->colorSpace.get()
                            : objc::Send<id>(objc_getClass("NSColorSpace"), Sel<"genericRGBColorSpace">());
}
void SetColorSpace(NSWindowObject *self, SEL, id space) {
    CheckKind(space, "NSColorSpace", "setColorSpace:");
    self->colorSpace = space;
}
// nil until an image is set: the dock would show the window's own contents.
id MiniwindowImage(NSWindowObject *self, SEL) { return self->miniwindowImage; }
void SetMiniwindowImage(NSWindowObject *self, SEL, id image) {
    CheckKind(image, "NSImage", "setMiniwindowImage:");
    self->miniwindowImage = image;
}

// The animation proxy stands for the window itself: changes through it take effect at once.
id Animator(NSWindowObject *self, SEL) { return appkit::AnimatorFor(self, self->animator); }

// ---------- cursor rectangles ----------

// Rebuilding them is what the window server would have asked for: the window discards its own,
// then every view of the hierarchy sets up its own.
void ResetCursorRects(NSWindowObject *self, SEL) {
    objc::Send<void>(self, Sel<"discardCursorRects">());
    std::vector<platform::Strong> views;
    for (NSViewObject *v : appkit::ViewsOfWindow(self)) views.emplace_back(v);
    for (const platform::Strong &v : views) objc::Send<void>(v.get(), Sel<"resetCursorRects">());
    self->display.cursorRectsValid = true;
    ++self->display.cursorRectResets;
}
void DiscardCursorRects(NSWindowObject *self, SEL) { self->display.cursorRectsValid = false; }

// Not nested: one enableCursorRects undoes any number of disableCursorRects.
void DisableCursorRects(NSWindowObject *self, SEL) { self->display.cursorRectsEnabled = false; }
void EnableCursorRects(NSWindowObject *self, SEL) { self->display.cursorRectsEnabled = true; }
BOOL AreCursorRectsEnabled(NSWindowObject *self, SEL) { return self->display.cursorRectsEnabled; }

// They are set up again at once in the key window, else when the window becomes key.
void InvalidateCursorRectsForView(NSWindowObject *self, SEL, id view) {
    NSViewObject *v = platform::As<NSViewObject>(view, appkit::ViewClass());
    if (view && !v)
        platform::Raise(NSInvalidArgumentException, "-[NSWindow invalidateCursorRectsForView:]: %s is not a view",
                   object_getClassName(view));
    if (!v || v->Window() != self) return;
    self->display.cursorRectsValid = false;
    if (objc::Send<BOOL>(self, Sel<"isKeyWindow">())) appkit::CursorRectsOnBecomingKey(self);
}

// NSView's part: a plain view has no cursor rectangles to set up or discard.
void ViewCursorRects(NSViewObject *, SEL) {}

// ---------- displaying and flushing ----------

bool AnyViewNeedsDisplay(const NSWindowObject *w) {
    for (const NSViewObject *v : appkit::ViewsOfWindow(w))
        if (v->state.needsDisplay) return true;
    return false;
}

// A window's views need display when it was told so or when one of them was.
BOOL ViewsNeedDisplay(NSWindowObject *self, SEL) {
    return self->display.viewsNeedDisplay || AnyViewNeedsDisplay(self) ? YES : NO;
}
void SetViewsNeedDisplay(NSWindowObject *self, SEL, BOOL flag) { self->display.viewsNeedDisplay = flag; }

// Displaying draws every view of the hierarchy (here: marks them drawn) and flushes.
void Display(NSWindowObject *self, SEL) {
    for (NSViewObject *v : appkit::ViewsOfWindow(self)) v->state.needsDisplay = NO;
    self->display.viewsNeedDisplay = false;
    ++self->display.displays;
    appkit::ScreenNotice(self, TKVScreenWindowDisplayed);
    objc::Send<void>(self, Sel<"flushWindow">());
}
void DisplayIfNeeded(NSWindowObject *self, SEL) {
    if (objc::Send<BOOL>(self, Sel<"viewsNeedDisplay">())) Display(self, nullptr);
}

// Only a buffered window has a buffer to flush. While flushing is disabled a flush is held back
// for flushWindowIfNeeded.
void FlushWindow(NSWindowObject *self, SEL) {
    if (self->backingType != NSBackingStoreBuffered) return;
    if (self->display.flushDisabled > 0) {
        self->display.flushPending = true;
        return;
    }
    self->display.flushPending = false;
    ++self->display.flushes;
}
void FlushWindowIfNeeded(NSWindowObject *self, SEL) {
    if (self->display.flushDisabled == 0 && self->display.flushPending) FlushWindow(self, nullptr);
}
// Nested: flushing is enabled again by the last of as many enableFlushWindow messages.
void DisableFlushWindow(NSWindowObject *self, SEL) { ++self->display.flushDisabled; }
void EnableFlushWindow(NSWindowObject *self, SEL) {
    if (self->display.flushDisabled > 0) --self->display.flushDisabled;
}
BOOL IsFlushWindowDisabled(NSWindowObject *self, SEL) { return self->display.flushDisabled > 0; }

// ---------- actions without an effect here ----------

void Nothing(NSWindowObject *, SEL) {}
void NothingWith(NSWindowObject *, SEL, id) {}
void NothingWithFlag(NSWindowObject *, SEL, BOOL) {}
void NothingWithRect(NSWindowObject *, SEL, NSRect) {}

// No cached image, no screen updates to hold back, no notification centre to post to, no
// shadow to recompute; becoming or resigning key or main is what Cocoa tells the window, which
// here has nobody to pass it on to.
#define TKV_WINDOW_QUIET_ACTIONS(X)                                                              \
    X("discardCachedImage") X("restoreCachedImage") X("disableScreenUpdatesUntilFlush")          \
    X("becomeKeyWindow") X("resignKeyWindow") X("becomeMainWindow") X("resignMainWindow")       \
    X("update") X("invalidateShadow")

// No toolbar, no key view loop, no printing.
#define TKV_WINDOW_QUIET_SENDER_ACTIONS(X)                                                       \
    X("toggleToolbarShown:") X("selectNextKeyView:") X("selectPreviousKeyView:") X("print:")    \
    X("selectKeyViewPrecedingView:") X("selectKeyViewFollowingView:")

}  // namespace

namespace appkit {

void CursorRectsOnBecomingKey(NSWindowObject *window) {
    if (window->display.cursorRectsEnabled && !window->display.cursorRectsValid)
        objc::Send<void>(window, Sel<"resetCursorRects">());
}

void AddWindowStateMethods(Class w) {
    // Every stored value is read-write: a getter row and a setter row each.
#define TKV_STATE_ROWS(type, member, getter, setter, initial)      \
    platform::Method(getter, &GetStored<&WindowStoredState::member>), \
    platform::Method(setter, &SetStored<&WindowStoredState::member>),
#define TKV_QUIET_ROW(selector) platform::Method(selector, &Nothing),
#define TKV_QUIET_SENDER_ROW(selector) platform::Method(selector, &NothingWith),
    platform::AddMethods(w, {
        TKV_WINDOW_STORED_STATE(TKV_STATE_ROWS)

        platform::Method("canStoreColor", &Yes),
        platform::Method("isOnActiveSpace", &Yes),
        platform::Method("worksWhenModal", &No),
        platform::Method("inLiveResize", &No),
        platform::Method("backingLocation", &BackingLocation),
        platform::Method("gState", &GState),
        platform::Method("resizeFlags", &ResizeFlags),
        platform::Method("setBackingType:", &SetBackingType),

        platform::Method("miniwindowTitle", &MiniwindowTitle),
        platform::Method("setMiniwindowTitle:", &SetMiniwindowTitle),
        platform::Method("representedFilename", &RepresentedFilename),
        platform::Method("setRepresentedFilename:", &SetRepresentedFilename),
        platform::Method("setTitleWithRepresentedFilename:", &SetTitleWithRepresentedFilename),
        platform::Method("representedURL", &RepresentedURL),
        platform::Method("setRepresentedURL:", &SetRepresentedURL),

        platform::Method("backgroundColor", &BackgroundColor),
        platform::Method("setBackgroundColor:", &SetBackgroundColor),
        platform::Method("colorSpace", &ColorSpace),
        platform::Method("setColorSpace:", &SetColorSpace),
        platform::Method("miniwindowImage", &MiniwindowImage),
        platform::Method("setMiniwindowImage:", &SetMiniwindowImage),
        platform::Method("animator", &Animator),

        platform::Method("resetCursorRects", &ResetCursorRects),
        platform::Method("discardCursorRects", &DiscardCursorRects),
        platform::Method("disableCursorRects", &DisableCursorRects),
        platform::Method("enableCursorRects", &EnableCursorRects),
        platform::Method("areCursorRectsEnabled", &AreCursorRectsEnabled),
        platform::Method("invalidateCursorRectsForView:", &InvalidateCursorRectsForView),

        platform::Method("viewsNeedDisplay", &ViewsNeedDisplay),
        platform::Method("setViewsNeedDisplay:", &SetViewsNeedDisplay),
        platform::Method("display", &Display),
        platform::Method("displayIfNeeded", &DisplayIfNeeded),
        platform::Method("flushWindow", &FlushWindow),
        platform::Method("flushWindowIfNeeded", &FlushWindowIfNeeded),
        platform::Method("disableFlushWindow", &DisableFlushWindow),
        platform::Method("enableFlushWindow", &EnableFlushWindow),
        platform::Method("isFlushWindowDisabled", &IsFlushWindowDisabled),

        platform::Method("useOptimizedDrawing:", &NothingWithFlag),
        platform::Method("cacheImageInRect:", &NothingWithRect),
        TKV_WINDOW_QUIET_ACTIONS(TKV_QUIET_ROW)
        TKV_WINDOW_QUIET_SENDER_ACTIONS(TKV_QUIET_SENDER_ROW)
    });
#undef TKV_STATE_ROWS
#undef TKV_QUIET_ROW
#undef TKV_QUIET_SENDER_ROW
    platform::AddMethods(ViewClass(), {
        platform::Method("resetCursorRects", &ViewCursorRects),
        platform::Method("discardCursorRects", &ViewCursorRects),
    });
}

}  // namespace appkit

extern "C" TKVWindowCounts TKVWindowGetCounts(id window) {
    auto *w = platform::As<NSWindowObject>(window, appkit::WindowClass());
    if (!w) return TKVWindowCounts{};
    return TKVWindowCounts{w->display.displays, w->display.flushes, w->display.cursorRectResets};
}
