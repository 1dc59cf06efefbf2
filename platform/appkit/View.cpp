/* NSView: frame and bounds, the view hierarchy and the view's window. Drawing comes later
   (through the image's cairo surface); drawRect: does nothing here. */
#include "AppKitObjects.h"

#include <algorithm>
#include <cmath>

using appkit::Sel;

namespace {

Class viewClass = Nil;

NSViewObject *AsView(id obj) { return tkv::As<NSViewObject>(obj, viewClass); }

bool SameRect(NSRect a, NSRect b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

void CheckFinite(const char *selector, NSRect r) {
    if (!std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
        !std::isfinite(r.size.height))
        tkv::Raise(NSInvalidArgumentException, "-[NSView %s]: rectangle is not finite", selector);
}

id InitWithFrame(NSViewObject *self, SEL, NSRect frame) {
    CheckFinite("initWithFrame:", frame);
    self->frame = frame;
    self->bounds = NSMakeRect(0, 0, frame.size.width, frame.size.height);
    return self;
}
id Init(NSViewObject *self, SEL) {
    return objc::Send<id>(self, Sel("initWithFrame:"), NSZeroRect);
}

NSRect Frame(NSViewObject *self, SEL) { return self->frame; }
NSRect Bounds(NSViewObject *self, SEL) { return self->bounds; }

/* The bounds follow the frame's size; bounds scaled by setBoundsSize: keep their scale. */
void ResizeFrame(NSViewObject *self, NSSize size) {
    NSSize old = self->frame.size;
    NSSize &b = self->bounds.size;
    b.width = old.width != 0 ? b.width * size.width / old.width : size.width;
    b.height = old.height != 0 ? b.height * size.height / old.height : size.height;
    self->frame.size = size;
}

/* After a size change the subviews follow their autoresizing masks, as in Cocoa. */
void ResizeAndLayOut(NSViewObject *self, NSSize size) {
    NSSize oldBounds = self->bounds.size;
    bool changed = size.width != self->frame.size.width || size.height != self->frame.size.height;
    ResizeFrame(self, size);
    if (changed && self->state.autoresizesSubviews)
        objc::Send<void>(self, Sel("resizeSubviewsWithOldSize:"), oldBounds);
}

void ResizeSubviewsWithOldSize(NSViewObject *self, SEL, NSSize oldSize) {
    for (const tkv::Strong &s : std::vector<tkv::Strong>(self->subviews))
        objc::Send<void>(s.get(), Sel("resizeWithOldSuperviewSize:"), oldSize);
}

/* Along each axis the change is shared evenly among the flexible parts: the near margin, the
   size and the far margin. */
void ShareChange(CGFloat delta, bool nearMargin, bool size, bool farMargin, CGFloat &origin, CGFloat &length) {
    int flexible = nearMargin + size + farMargin;
    if (flexible == 0) return;
    CGFloat share = delta / flexible;
    if (nearMargin) origin += share;
    if (size) length = std::max<CGFloat>(0, length + share);
}

void ResizeWithOldSuperviewSize(NSViewObject *self, SEL, NSSize oldSize) {
    if (!self->superview) return;
    NSUInteger mask = self->state.autoresizingMask;
    NSSize now = self->superview->bounds.size;
    NSRect frame = self->frame;
    ShareChange(now.width - oldSize.width, mask & NSViewMinXMargin, mask & NSViewWidthSizable,
                mask & NSViewMaxXMargin, frame.origin.x, frame.size.width);
    ShareChange(now.height - oldSize.height, mask & NSViewMinYMargin, mask & NSViewHeightSizable,
                mask & NSViewMaxYMargin, frame.origin.y, frame.size.height);
    if (!SameRect(frame, self->frame)) objc::Send<void>(self, Sel("setFrame:"), frame);
}

void SetFrame(NSViewObject *self, SEL, NSRect frame) {
    CheckFinite("setFrame:", frame);
    self->frame.origin = frame.origin;
    ResizeAndLayOut(self, frame.size);
}
void SetFrameOrigin(NSViewObject *self, SEL, NSPoint origin) {
    CheckFinite("setFrameOrigin:", NSMakeRect(origin.x, origin.y, 0, 0));
    self->frame.origin = origin;
}
void SetFrameSize(NSViewObject *self, SEL, NSSize size) {
    CheckFinite("setFrameSize:", NSMakeRect(0, 0, size.width, size.height));
    ResizeAndLayOut(self, size);
}
void SetBounds(NSViewObject *self, SEL, NSRect bounds) {
    CheckFinite("setBounds:", bounds);
    self->bounds = bounds;
}
void SetBoundsOrigin(NSViewObject *self, SEL, NSPoint origin) {
    CheckFinite("setBoundsOrigin:", NSMakeRect(origin.x, origin.y, 0, 0));
    self->bounds.origin = origin;
}
void SetBoundsSize(NSViewObject *self, SEL, NSSize size) {
    CheckFinite("setBoundsSize:", NSMakeRect(0, 0, size.width, size.height));
    self->bounds.size = size;
}

id Superview(NSViewObject *self, SEL) { return self->superview; }
id Window(NSViewObject *self, SEL) { return self->Window(); }

/* A snapshot array owned by the view, valid until the hierarchy under it next changes. */
id Subviews(NSViewObject *self, SEL) {
    if (self->subviewsArrayStale || !self->subviewsArray) {
        id array = objc::Send<id>(objc::Send<id>(objc_getClass("NSMutableArray"), Sel("alloc")),
                                  Sel("init"));
        for (const tkv::Strong &v : self->subviews) objc::Send<void>(array, Sel("addObject:"), v.get());
        self->subviewsArray = tkv::Strong::Adopt(array);
        self->subviewsArrayStale = false;
    }
    return self->subviewsArray;
}

void Detach(NSViewObject *child) {
    NSViewObject *parent = child->superview;
    if (!parent) return;
    if (NSWindowObject *w = parent->Window()) appkit::ViewLeavesWindow(child, w);
    child->superview = nullptr;
    if (child->nextResponder == parent) child->nextResponder = nil;
    auto &list = parent->subviews;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const tkv::Strong &s) { return s.get() == child; });
    parent->subviewsArrayStale = true;
    if (it != list.end()) list.erase(it); /* may release the child last */
}

void AddSubview(NSViewObject *self, SEL, id subview) {
    NSViewObject *child = AsView(subview);
    if (!subview) tkv::Raise(NSInvalidArgumentException, "-[NSView addSubview:]: view is nil");
    if (!child)
        tkv::Raise(NSInvalidArgumentException, "-[NSView addSubview:]: %s is not a view",
                   object_getClassName(subview));
    if (self->IsDescendantOf(child))
        tkv::Raise(NSInvalidArgumentException,
                   "-[NSView addSubview:]: the view is the receiver or one of its ancestors");
    tkv::Strong keep(subview); /* survives leaving its old superview */
    Detach(child);
    self->subviews.push_back(keep);
    self->subviewsArrayStale = true;
    child->superview = self;
    child->nextResponder = self;
}

void RemoveFromSuperview(NSViewObject *self, SEL) { Detach(self); }

BOOL IsDescendantOf(NSViewObject *self, SEL, id other) {
    NSViewObject *v = AsView(other);
    return v && self->IsDescendantOf(v) ? YES : NO;
}

id AncestorSharedWithView(NSViewObject *self, SEL, id other) {
    NSViewObject *v = AsView(other);
    if (!v) return nil;
    for (NSViewObject *a = self; a; a = a->superview)
        if (v->IsDescendantOf(a)) return a;
    return nil;
}

void DrawRect(NSViewObject *, SEL, NSRect) {}

}  // namespace

NSWindowObject *NSViewObject::Window() const {
    const NSViewObject *root = this;
    while (root->superview) root = root->superview;
    return root->windowOfContent;
}

bool NSViewObject::IsDescendantOf(const NSViewObject *ancestor) const {
    for (const NSViewObject *v = this; v; v = v->superview)
        if (v == ancestor) return true;
    return false;
}

NSViewObject::~NSViewObject() {
    /* Subviews outlive us only if someone else holds them: they lose their superview. */
    for (tkv::Strong &s : subviews) {
        auto *child = static_cast<NSViewObject *>(s.get());
        child->superview = nullptr;
        if (child->nextResponder == this) child->nextResponder = nil;
    }
}

namespace appkit {
Class ViewClass() { return viewClass; }
}

void appkit::DefineViewClass() {
    viewClass = tkv::DefineClass<NSViewObject>("NSView", appkit::ResponderClass());
    tkv::AddMethods(viewClass, {
        tkv::Method("initWithFrame:", &InitWithFrame),
        tkv::Method("init", &Init),
        tkv::Method("frame", &Frame),
        tkv::Method("setFrame:", &SetFrame),
        tkv::Method("setFrameOrigin:", &SetFrameOrigin),
        tkv::Method("setFrameSize:", &SetFrameSize),
        tkv::Method("bounds", &Bounds),
        tkv::Method("setBounds:", &SetBounds),
        tkv::Method("setBoundsOrigin:", &SetBoundsOrigin),
        tkv::Method("setBoundsSize:", &SetBoundsSize),
        tkv::Method("superview", &Superview),
        tkv::Method("subviews", &Subviews),
        tkv::Method("addSubview:", &AddSubview),
        tkv::Method("removeFromSuperview", &RemoveFromSuperview),
        tkv::Method("window", &Window),
        tkv::Method("isDescendantOf:", &IsDescendantOf),
        tkv::Method("ancestorSharedWithView:", &AncestorSharedWithView),
        tkv::Method("drawRect:", &DrawRect),
        tkv::Method("resizeSubviewsWithOldSize:", &ResizeSubviewsWithOldSize),
        tkv::Method("resizeWithOldSuperviewSize:", &ResizeWithOldSuperviewSize),
    });
    appkit::AddViewStateMethods(viewClass);
}
