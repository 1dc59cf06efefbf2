// NSWindow: frame and content geometry, size constraints, closing, miniaturizing, zooming, the
// Carbon window reference, the frame view and the content view, and the title. Ordering, key
// and main status and the window's family are in WindowOrder.cpp; the first responder in
// WindowResponder.cpp; state and appearance in WindowState.cpp.
//
// Geometry: the frame is in screen coordinates with y growing upwards. A titled window's frame
// is its content rectangle plus a title bar of TKV_TITLE_BAR_HEIGHT points at the top; other
// windows have no frame decoration. Carbon rectangles are top-left based with y growing
// downwards; they are converted through the main screen's height (y = screenHeight - bottom).
#include "AppKitObjects.h"
#include "screen/WindowServer.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <unordered_map>

using appkit::Sel;

namespace {

Class gWindowClass = Nil;

std::unordered_map<NSInteger, NSWindowObject *> gWindowsByNumber;
std::unordered_map<WindowRef, NSWindowObject *> gWindowsByRef;
NSInteger gNextWindowNumber = 1;

bool SameRect(NSRect a, NSRect b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

void CheckFinite(const char *selector, std::initializer_list<CGFloat> values) {
    for (CGFloat v : values)
        if (!std::isfinite(v))
            platform::Raise(NSInvalidArgumentException, "-[NSWindow %s]: value is not finite", selector);
}

// ---------- geometry ----------

NSSize ContentSizeFor(const NSWindowObject *w, NSSize frameSize) {
    NSRect r = appkit::ContentRectForFrameRect(NSMakeRect(0, 0, frameSize.width, frameSize.height),
                                               w->styleMask);
    return NSMakeSize(std::max(r.size.width, 0.0f), std::max(r.size.height, 0.0f));
}
NSSize FrameSizeFor(const NSWindowObject *w, NSSize contentSize) {
    return appkit::FrameRectForContentRect(
               NSMakeRect(0, 0, contentSize.width, contentSize.height), w->styleMask)
        .size;
}
NSSize FrameConstraint(const NSWindowObject *w, const SizeConstraint &c) {
    return c.isContent ? FrameSizeFor(w, c.size) : c.size;
}
NSSize ContentConstraint(const NSWindowObject *w, const SizeConstraint &c) {
    return c.isContent ? c.size : ContentSizeFor(w, c.size);
}

// The frame view covers the frame in the window's base coordinates; the content view fills the
// content area at its bottom. The frame view goes first: its subviews follow their autoresizing
// masks, and the content view then takes its exact place.
void LayOutContentView(NSWindowObject *w) {
    if (w->frameView)
        objc::Send<void>(w->frameView.get(), Sel<"setFrame:">(),
                         NSMakeRect(0, 0, w->frame.size.width, w->frame.size.height));
    if (!w->contentView) return;
    NSRect content = appkit::ContentRectForFrameRect(w->frame, w->styleMask);
    objc::Send<void>(w->contentView, Sel<"setFrame:">(), NSMakeRect(0, 0, content.size.width, content.size.height));
}

// Every change of the frame goes through here: the views follow its size, the attached windows
// its origin.
void ApplyFrame(NSWindowObject *w, NSRect frame) {
    NSPoint from = w->frame.origin;
    bool resized = frame.size.width != w->frame.size.width || frame.size.height != w->frame.size.height;
    w->frame = frame;
    if (resized) LayOutContentView(w);
    if (frame.origin.x != from.x || frame.origin.y != from.y)
        appkit::MoveAttachedWindows(w, frame.origin.x - from.x, frame.origin.y - from.y);
    appkit::ScreenNotice(w, TKVScreenWindowFrame);
}

NSRect StandardFrame() { return appkit::MainScreenVisibleFrame(); }

// ---------- initialisers ----------

void Register(NSWindowObject *w) {
    w->windowNumber = gNextWindowNumber++;
    gWindowsByNumber[w->windowNumber] = w;
    w->title = TKVConstantString("");
}

// A window starts with its frame view and a plain view as its content view, like Cocoa's.
void MakeDefaultContentView(NSWindowObject *w) {
    w->frameView = platform::Strong::Adopt(appkit::NewFrameView(w));
    NSRect content = appkit::ContentRectForFrameRect(w->frame, w->styleMask);
    id view = objc::Send<id>(objc::Send<id>(appkit::ViewClass(), Sel<"alloc">()), Sel<"initWithFrame:">(),
                             NSMakeRect(0, 0, content.size.width, content.size.height));
    objc::Send<void>(w, Sel<"setContentView:">(), view);
    platform::Release(view);
}

id InitWithContentRect(NSWindowObject *self, SEL, NSRect content, NSUInteger styleMask,
                       NSBackingStoreType backing, BOOL) {
    if (!std::isfinite(content.origin.x) || !std::isfinite(content.origin.y) ||
        !std::isfinite(content.size.width) || !std::isfinite(content.size.height)) {
        platform::Release(self);
        platform::Raise(NSInvalidArgumentException,
                   "-[NSWindow initWithContentRect:styleMask:backing:defer:]: rectangle is not finite");
    }
    if (backing > NSBackingStoreBuffered) {
        platform::Release(self);
        platform::Raise(NSInvalidArgumentException,
                   "-[NSWindow initWithContentRect:styleMask:backing:defer:]: unknown backing store "
                   "type %lu",
                   backing);
    }
    self->styleMask = styleMask;
    self->backingType = backing;
    self->frame = appkit::FrameRectForContentRect(content, styleMask);
    self->userFrame = self->frame;
    self->maxSize = SizeConstraint{NSMakeSize(FLT_MAX, FLT_MAX), false};
    Register(self);
    MakeDefaultContentView(self);
    return self;
}

id Init(NSWindowObject *self, SEL) {
    return objc::Send<id>(self, Sel<"initWithContentRect:styleMask:backing:defer:">(), NSZeroRect,
                          (NSUInteger)NSTitledWindowMask, (NSBackingStoreType)NSBackingStoreBuffered,
                          (BOOL)NO);
}

// As Cocoa documents, the window does not retain the reference it is given: it takes over
// the caller's reference (callers retain it first) and releases it when deallocated. One
// NSWindow stands for one reference: for a reference that already has a window, that window
// is returned (retained) and the reference handed over is given back at once, since the window
// already owns one. A Carbon window is a document window: titled, closable, miniaturizable and
// resizable. The kit takes the reference as void *, as Cocoa declares it.
id InitWithWindowRef(NSWindowObject *self, SEL, void *windowRef) {
    auto ref = static_cast<WindowRef>(windowRef);
    Rect bounds{};
    if (!ref || GetWindowBounds(ref, kWindowContentRgn, &bounds) != noErr) {
        platform::Release(self);
        return nil;
    }
    auto existing = gWindowsByRef.find(ref);
    if (existing != gWindowsByRef.end()) {
        platform::Release(self);
        ReleaseWindow(ref);
        return platform::Retain(existing->second);
    }
    CGFloat screenHeight = appkit::MainScreenFrame().size.height;
    NSRect content = NSMakeRect(bounds.left, screenHeight - bounds.bottom, bounds.right - bounds.left,
                                bounds.bottom - bounds.top);
    self->styleMask =
        NSTitledWindowMask | NSClosableWindowMask | NSMiniaturizableWindowMask | NSResizableWindowMask;
    self->frame = appkit::FrameRectForContentRect(content, self->styleMask);
    self->userFrame = self->frame;
    self->maxSize = SizeConstraint{NSMakeSize(FLT_MAX, FLT_MAX), false};
    self->windowRef = ref;
    gWindowsByRef[ref] = self;
    Register(self);
    MakeDefaultContentView(self);
    return self;
}

// ---------- frame ----------

NSRect Frame(NSWindowObject *self, SEL) { return self->frame; }

// Not constrained by the size limits: in Cocoa they apply to the user's resizing.
void SetFrameDisplay(NSWindowObject *self, SEL, NSRect frame, BOOL) {
    CheckFinite("setFrame:display:", {frame.origin.x, frame.origin.y, frame.size.width, frame.size.height});
    ApplyFrame(self, frame);
}
void SetFrameOrigin(NSWindowObject *self, SEL, NSPoint origin) {
    CheckFinite("setFrameOrigin:", {origin.x, origin.y});
    ApplyFrame(self, NSRect{origin, self->frame.size});
}
void SetFrameTopLeftPoint(NSWindowObject *self, SEL, NSPoint topLeft) {
    CheckFinite("setFrameTopLeftPoint:", {topLeft.x, topLeft.y});
    ApplyFrame(self, NSRect{NSMakePoint(topLeft.x, topLeft.y - self->frame.size.height), self->frame.size});
}

// Constrained by the content size limits, as documented; the frame keeps its origin.
void SetContentSize(NSWindowObject *self, SEL, NSSize size) {
    CheckFinite("setContentSize:", {size.width, size.height});
    NSSize lo = ContentConstraint(self, self->minSize);
    NSSize hi = ContentConstraint(self, self->maxSize);
    size.width = std::min(std::max(size.width, lo.width), hi.width);
    size.height = std::min(std::max(size.height, lo.height), hi.height);
    NSRect frame = self->frame;
    frame.size = FrameSizeFor(self, size);
    ApplyFrame(self, frame);
}

NSRect WindowContentRectForFrameRect(NSWindowObject *self, SEL, NSRect frame) {
    return appkit::ContentRectForFrameRect(frame, self->styleMask);
}
NSRect WindowFrameRectForContentRect(NSWindowObject *self, SEL, NSRect content) {
    return appkit::FrameRectForContentRect(content, self->styleMask);
}
NSRect ClassContentRectForFrameRect(objc_class *, SEL, NSRect frame, NSUInteger style) {
    return appkit::ContentRectForFrameRect(frame, style);
}
NSRect ClassFrameRectForContentRect(objc_class *, SEL, NSRect content, NSUInteger style) {
    return appkit::FrameRectForContentRect(content, style);
}

// ---------- size constraints ----------

NSSize MinSize(NSWindowObject *self, SEL) { return FrameConstraint(self, self->minSize); }
NSSize MaxSize(NSWindowObject *self, SEL) { return FrameConstraint(self, self->maxSize); }
NSSize ContentMinSize(NSWindowObject *self, SEL) { return ContentConstraint(self, self->minSize); }
NSSize ContentMaxSize(NSWindowObject *self, SEL) { return ContentConstraint(self, self->maxSize); }
void SetMinSize(NSWindowObject *self, SEL, NSSize s) { self->minSize = {s, false}; }
void SetMaxSize(NSWindowObject *self, SEL, NSSize s) { self->maxSize = {s, false}; }
void SetContentMinSize(NSWindowObject *self, SEL, NSSize s) { self->minSize = {s, true}; }
void SetContentMaxSize(NSWindowObject *self, SEL, NSSize s) { self->maxSize = {s, true}; }

// An aspect ratio and resize increments exclude each other: setting one cancels the other
// (increments go back to 1 by 1, a ratio to 0 by 0).
NSSize AspectRatio(NSWindowObject *self, SEL) { return self->aspectRatio; }
NSSize ContentAspectRatio(NSWindowObject *self, SEL) { return self->contentAspectRatio; }
NSSize ResizeIncrements(NSWindowObject *self, SEL) { return self->resizeIncrements; }
NSSize ContentResizeIncrements(NSWindowObject *self, SEL) { return self->contentResizeIncrements; }
void SetAspectRatio(NSWindowObject *self, SEL, NSSize s) {
    self->aspectRatio = s;
    self->resizeIncrements = NSMakeSize(1, 1);
}
void SetContentAspectRatio(NSWindowObject *self, SEL, NSSize s) {
    self->contentAspectRatio = s;
    self->contentResizeIncrements = NSMakeSize(1, 1);
}
void SetResizeIncrements(NSWindowObject *self, SEL, NSSize s) {
    self->resizeIncrements = s;
    self->aspectRatio = NSMakeSize(0, 0);
}
void SetContentResizeIncrements(NSWindowObject *self, SEL, NSSize s) {
    self->contentResizeIncrements = s;
    self->contentAspectRatio = NSMakeSize(0, 0);
}

// Centred horizontally and somewhat above the middle, on whole points.
void Center(NSWindowObject *self, SEL) {
    NSRect screen = appkit::MainScreenVisibleFrame();
    NSRect frame = self->frame;
    frame.origin.x = std::floor(screen.origin.x + (screen.size.width - frame.size.width) / 2);
    frame.origin.y = std::floor(screen.origin.y + (screen.size.height - frame.size.height) * 2 / 3);
    ApplyFrame(self, frame);
}

NSPoint ConvertScreenToBase(NSWindowObject *self, SEL, NSPoint p) {
    return NSMakePoint(p.x - self->frame.origin.x, p.y - self->frame.origin.y);
}
NSPoint ConvertBaseToScreen(NSWindowObject *self, SEL, NSPoint p) {
    return NSMakePoint(p.x + self->frame.origin.x, p.y + self->frame.origin.y);
}

// ---------- closing ----------

// A window released when closed is released after the current event, as Cocoa's -close does:
// the release goes to the innermost autorelease pool, which the event loop drains when the event
// ends, so whoever sent -close can still use the window until then.
void Close(NSWindowObject *self, SEL) {
    appkit::PostWindowNotification(self, &NSWindowWillCloseNotification);
    appkit::DetachFromParent(self);
    appkit::OrderWindowOut(self);
    if (self->releasedWhenClosed) platform::Autorelease(self);
}
void PerformClose(NSWindowObject *self, SEL, id) {
    if (self->styleMask & NSClosableWindowMask)
        objc::Send<void>(self, Sel<"close">());
    else
        appkit::Beep();
}
BOOL IsReleasedWhenClosed(NSWindowObject *self, SEL) { return self->releasedWhenClosed; }
void SetReleasedWhenClosed(NSWindowObject *self, SEL, BOOL flag) { self->releasedWhenClosed = flag; }

// ---------- miniaturizing and zooming ----------

// A miniaturized window is off screen: not visible, neither key nor main.
void Miniaturize(NSWindowObject *self, SEL, id) {
    if (self->miniaturized) return;
    appkit::OrderWindowOut(self);
    self->miniaturized = true;
}
void Deminiaturize(NSWindowObject *self, SEL, id) {
    if (!self->miniaturized) return;
    appkit::OrderWindowIn(self, true);
    appkit::MakeKey(self);
    appkit::MakeMain(self);
}
void PerformMiniaturize(NSWindowObject *self, SEL, id) {
    if (self->styleMask & NSMiniaturizableWindowMask)
        objc::Send<void>(self, Sel<"miniaturize:">(), (id)self);
    else
        appkit::Beep();
}
BOOL IsMiniaturized(NSWindowObject *self, SEL) { return self->miniaturized; }

// Zooming toggles between the user's frame and the standard frame (the screen's visible
// frame).
BOOL IsZoomed(NSWindowObject *self, SEL) { return SameRect(self->frame, StandardFrame()); }
void Zoom(NSWindowObject *self, SEL, id) {
    if (SameRect(self->frame, StandardFrame())) {
        ApplyFrame(self, self->userFrame);
    } else {
        self->userFrame = self->frame;
        ApplyFrame(self, StandardFrame());
    }
}
void PerformZoom(NSWindowObject *self, SEL, id) {
    if (self->styleMask & NSResizableWindowMask)
        objc::Send<void>(self, Sel<"zoom:">(), (id)self);
    else
        appkit::Beep();
}

// ---------- Carbon window reference ----------

short ClampToShort(CGFloat v) {
    return (short)std::min<CGFloat>(std::max<CGFloat>(std::round(v), SHRT_MIN), SHRT_MAX);
}

void *GetWindowRef(NSWindowObject *self, SEL) {
    if (!self->windowRef) {
        NSRect c = appkit::ContentRectForFrameRect(self->frame, self->styleMask);
        CGFloat screenHeight = appkit::MainScreenFrame().size.height;
        Rect bounds{ClampToShort(screenHeight - (c.origin.y + c.size.height)), ClampToShort(c.origin.x),
                    ClampToShort(screenHeight - c.origin.y), ClampToShort(c.origin.x + c.size.width)};
        WindowAttributes attributes = (self->styleMask & NSClosableWindowMask)
                                          ? kWindowCloseBoxAttribute
                                          : kWindowNoAttributes;
        WindowRef ref = nullptr;
        if (CreateNewWindow(kDocumentWindowClass, attributes, &bounds, &ref) != noErr) return nullptr;
        self->windowRef = ref;  // the reference's own count of 1 belongs to the window
        gWindowsByRef[ref] = self;
    }
    return self->windowRef;
}

// ---------- the content view ----------

id ContentView(NSWindowObject *self, SEL) { return self->contentView; }

// The new content view goes into the frame view, behind anything else there; the old one leaves
// it, which gives up the frame view's retain on it. A view that was another window's content
// view stops being that. The content view's next responder is the window, as in Cocoa.
void SetContentView(NSWindowObject *self, SEL, id view) {
    NSViewObject *v = platform::As<NSViewObject>(view, appkit::ViewClass());
    if (view && !v)
        platform::Raise(NSInvalidArgumentException, "-[NSWindow setContentView:]: %s is not a view",
                   object_getClassName(view));
    if (v == self->contentView) return;
    auto *frameView = static_cast<NSViewObject *>(self->frameView.get());
    if (!frameView)
        platform::Raise(NSInternalInconsistencyException, "-[NSWindow setContentView:]: the window was not initialised");
    if (v && frameView->IsDescendantOf(v))
        platform::Raise(NSInvalidArgumentException,
                   "-[NSWindow setContentView:]: the view is the window's frame view or holds it");
    platform::Strong keep(view);
    if (self->contentView) objc::Send<void>(self->contentView, Sel<"removeFromSuperview">());
    if (!v) return;
    objc::Send<void>(frameView, Sel<"addSubview:positioned:relativeTo:">(), view, (NSWindowOrderingMode)NSWindowBelow,
                     (id)nil);
    self->contentView = v;
    v->nextResponder = self;
    LayOutContentView(self);
}

// ---------- the title and the style ----------

id Title(NSWindowObject *self, SEL) { return self->title; }
// The miniaturized window's title follows: it is the new title until set on its own again.
void SetTitle(NSWindowObject *self, SEL, id title) {
    if (!title) platform::Raise(NSInvalidArgumentException, "-[NSWindow setTitle:]: title is nil");
    self->title = title;
    self->miniwindowTitle.Reset();
    appkit::ScreenNotice(self, TKVScreenWindowTitle);
}

// The frame stays; the content area (and the content view) take what the new style leaves.
NSUInteger StyleMask(NSWindowObject *self, SEL) { return self->styleMask; }
void SetStyleMask(NSWindowObject *self, SEL, NSUInteger mask) {
    self->styleMask = mask;
    LayOutContentView(self);
    appkit::ScreenNotice(self, TKVScreenWindowAppearance);
}
NSBackingStoreType BackingType(NSWindowObject *self, SEL) { return self->backingType; }
NSInteger WindowNumber(NSWindowObject *self, SEL) { return self->windowNumber; }

// The screen the frame lies on; nil when it is entirely off the main screen.
id Screen(NSWindowObject *self, SEL) {
    NSRect s = appkit::MainScreenFrame(), f = self->frame;
    bool overlaps = f.origin.x < s.origin.x + s.size.width && s.origin.x < f.origin.x + f.size.width &&
                    f.origin.y < s.origin.y + s.size.height && s.origin.y < f.origin.y + f.size.height;
    return overlaps ? appkit::MainScreen() : nil;
}

id WindowUndoManager(NSWindowObject *self, SEL) {
    if (!self->undoManager)
        self->undoManager = platform::Strong::Adopt(
            objc::Send<id>(objc::Send<id>(appkit::UndoManagerClass(), Sel<"alloc">()), Sel<"init">()));
    return self->undoManager;
}

}  // namespace

NSWindowObject::~NSWindowObject() {
    appkit::ScreenNotice(this, TKVScreenWindowGone);
    appkit::WindowLeavesOrder(this);
    appkit::WindowForgetsResponders(this);
    gWindowsByNumber.erase(windowNumber);
    if (auto *frame = static_cast<NSViewObject *>(frameView.get())) {
        frame->windowOfContent = nullptr;
        if (frame->nextResponder == this) frame->nextResponder = nil;
    }
    if (contentView && contentView->nextResponder == this) contentView->nextResponder = nil;
    if (windowRef) {
        gWindowsByRef.erase(windowRef);
        ReleaseWindow(windowRef);
    }
}

namespace appkit {

Class WindowClass() { return gWindowClass; }

NSRect ContentRectForFrameRect(NSRect frame, NSUInteger styleMask) {
    if (styleMask & NSTitledWindowMask) frame.size.height -= TKV_TITLE_BAR_HEIGHT;
    return frame;
}
NSRect FrameRectForContentRect(NSRect content, NSUInteger styleMask) {
    if (styleMask & NSTitledWindowMask) content.size.height += TKV_TITLE_BAR_HEIGHT;
    return content;
}

NSWindowObject *WindowWithNumber(NSInteger number) {
    auto it = gWindowsByNumber.find(number);
    return it == gWindowsByNumber.end() ? nullptr : it->second;
}

void ContentViewLeavesFrame(NSWindowObject *window, NSViewObject *view) {
    if (window->contentView != view) return;
    window->contentView = nullptr;
    if (view->nextResponder == window) view->nextResponder = nil;
}

void DefineWindowClass() {
    gWindowClass = platform::DefineClass<NSWindowObject>("NSWindow", ResponderClass());
    platform::AddMethods(gWindowClass, {
        platform::Method("initWithContentRect:styleMask:backing:defer:", &InitWithContentRect),
        platform::Method("initWithWindowRef:", &InitWithWindowRef),
        platform::Method("init", &Init),

        platform::Method("frame", &Frame),
        platform::Method("setFrame:display:", &SetFrameDisplay),
        platform::Method("setFrameOrigin:", &SetFrameOrigin),
        platform::Method("setFrameTopLeftPoint:", &SetFrameTopLeftPoint),
        platform::Method("setContentSize:", &SetContentSize),
        platform::Method("contentRectForFrameRect:", &WindowContentRectForFrameRect),
        platform::Method("frameRectForContentRect:", &WindowFrameRectForContentRect),

        platform::Method("minSize", &MinSize),
        platform::Method("setMinSize:", &SetMinSize),
        platform::Method("maxSize", &MaxSize),
        platform::Method("setMaxSize:", &SetMaxSize),
        platform::Method("contentMinSize", &ContentMinSize),
        platform::Method("setContentMinSize:", &SetContentMinSize),
        platform::Method("contentMaxSize", &ContentMaxSize),
        platform::Method("setContentMaxSize:", &SetContentMaxSize),
        platform::Method("aspectRatio", &AspectRatio),
        platform::Method("setAspectRatio:", &SetAspectRatio),
        platform::Method("contentAspectRatio", &ContentAspectRatio),
        platform::Method("setContentAspectRatio:", &SetContentAspectRatio),
        platform::Method("resizeIncrements", &ResizeIncrements),
        platform::Method("setResizeIncrements:", &SetResizeIncrements),
        platform::Method("contentResizeIncrements", &ContentResizeIncrements),
        platform::Method("setContentResizeIncrements:", &SetContentResizeIncrements),
        platform::Method("center", &Center),
        platform::Method("convertScreenToBase:", &ConvertScreenToBase),
        platform::Method("convertBaseToScreen:", &ConvertBaseToScreen),

        platform::Method("close", &Close),
        platform::Method("performClose:", &PerformClose),
        platform::Method("isReleasedWhenClosed", &IsReleasedWhenClosed),
        platform::Method("setReleasedWhenClosed:", &SetReleasedWhenClosed),
        platform::Method("miniaturize:", &Miniaturize),
        platform::Method("deminiaturize:", &Deminiaturize),
        platform::Method("performMiniaturize:", &PerformMiniaturize),
        platform::Method("isMiniaturized", &IsMiniaturized),
        platform::Method("zoom:", &Zoom),
        platform::Method("performZoom:", &PerformZoom),
        platform::Method("isZoomed", &IsZoomed),

        platform::Method("windowRef", &GetWindowRef),
        platform::Method("contentView", &ContentView),
        platform::Method("setContentView:", &SetContentView),
        platform::Method("title", &Title),
        platform::Method("setTitle:", &SetTitle),
        platform::Method("styleMask", &StyleMask),
        platform::Method("setStyleMask:", &SetStyleMask),
        platform::Method("backingType", &BackingType),
        platform::Method("windowNumber", &WindowNumber),
        platform::Method("screen", &Screen),
        platform::Method("deepestScreen", &Screen),
        platform::Method("undoManager", &WindowUndoManager),
    });
    platform::AddClassMethods(gWindowClass, {
        platform::Method("contentRectForFrameRect:styleMask:", &ClassContentRectForFrameRect),
        platform::Method("frameRectForContentRect:styleMask:", &ClassFrameRectForContentRect),
    });
    DefineFrameViewClass();
    AddWindowOrderMethods(gWindowClass);
    AddWindowResponderMethods(gWindowClass);
    AddWindowStateMethods(gWindowClass);
}

}  // namespace appkit
