// NSView: the frame and the bounds (translated, scaled and rotated coordinate systems), the view
// hierarchy and the view's window. Drawing happens through the image's or document's cairo
// context (Drawing.cpp); drawRect: itself does nothing in NSView.
#include "AppKitObjects.h"

#include <algorithm>
#include <cmath>

using appkit::Sel;

namespace {

Class gViewClass = Nil;

NSViewObject *AsView(id obj) { return platform::As<NSViewObject>(obj, gViewClass); }

bool SameRect(NSRect a, NSRect b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

// ---------- initialisers ----------

// Geometry is taken as given, as Cocoa takes it: no value is refused, not even one that is not
// finite (what follows from such a value is whatever the arithmetic gives).

id InitWithFrame(NSViewObject *self, SEL, NSRect frame) {
    self->frame = frame;
    self->bounds = NSMakeRect(0, 0, frame.size.width, frame.size.height);
    return self;
}
id Init(NSViewObject *self, SEL) { return objc::Send<id>(self, Sel<"initWithFrame:">(), NSZeroRect); }

// ---------- the frame ----------

NSRect Frame(NSViewObject *self, SEL) { return self->frame; }

// The coordinate system keeps its scale: unscaled bounds follow the frame's size, scaled bounds
// grow and shrink with it. After the change the subviews follow their autoresizing masks.
void Resize(NSViewObject *self, NSSize size) {
    NSSize oldBounds = self->bounds.size;
    bool changed = size.width != self->frame.size.width || size.height != self->frame.size.height;
    self->frame.size = size;
    if (!changed) return;
    appkit::UpdateBounds(self);
    if (self->state.autoresizesSubviews) objc::Send<void>(self, Sel<"resizeSubviewsWithOldSize:">(), oldBounds);
}

void SetFrame(NSViewObject *self, SEL, NSRect frame) {
    self->frame.origin = frame.origin;
    Resize(self, frame.size);
}
void SetFrameOrigin(NSViewObject *self, SEL, NSPoint origin) {
    self->frame.origin = origin;
}
void SetFrameSize(NSViewObject *self, SEL, NSSize size) {
    Resize(self, size);
}

// The frame turns about its origin in the superview; the view's own coordinates turn with it.
CGFloat FrameRotation(NSViewObject *self, SEL) { return self->frameRotation; }
void SetFrameRotation(NSViewObject *self, SEL, CGFloat degrees) {
    self->frameRotation = degrees;
    self->rotatedEver = true;
}

// The same rotation, about the frame's centre: the origin moves so that the centre stays.
CGFloat FrameCenterRotation(NSViewObject *self, SEL) { return self->frameRotation; }
void SetFrameCenterRotation(NSViewObject *self, SEL, CGFloat degrees) {
    double halfWidth = self->frame.size.width / 2.0, halfHeight = self->frame.size.height / 2.0;
    double cx = halfWidth, cy = halfHeight, nx = halfWidth, ny = halfHeight;
    AffineMap::Rotation(self->frameRotation).Apply(cx, cy);
    AffineMap::Rotation(degrees).Apply(nx, ny);
    self->frame.origin.x = CGFloat(self->frame.origin.x + cx - nx);
    self->frame.origin.y = CGFloat(self->frame.origin.y + cy - ny);
    self->frameRotation = degrees;
    self->rotatedEver = true;
}

// The subviews, each held for as long as the caller goes through them.
std::vector<platform::Strong> HeldSubviews(const NSViewObject *self) {
    std::vector<platform::Strong> held;
    for (NSViewObject *v : self->subviews) held.emplace_back(v);
    return held;
}

void ResizeSubviewsWithOldSize(NSViewObject *self, SEL, NSSize oldSize) {
    for (const platform::Strong &s : HeldSubviews(self)) objc::Send<void>(s.get(), Sel<"resizeWithOldSuperviewSize:">(), oldSize);
}

// Along each axis the change is shared evenly among the flexible parts: the near margin, the
// size and the far margin.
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
    if (!SameRect(frame, self->frame)) objc::Send<void>(self, Sel<"setFrame:">(), frame);
}

// ---------- the bounds: the view's own coordinate system ----------

NSRect Bounds(NSViewObject *self, SEL) { return self->bounds; }

// Each operation changes the coordinate system first (a map applied before `toFrame`), then
// what -bounds answers.
void Transform(NSViewObject *self, const AffineMap &before) { self->toFrame = self->toFrame.After(before); }

// A coordinate system only moved and scaled by positive factors, neither turned nor mirrored.
bool IsPlain(const AffineMap &m) { return m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0; }

// Shifts the coordinate system so that `origin` lies at the frame's origin. Unturned, that is
// where the bounds rectangle starts; turned, the bounds become the rectangle that encloses the
// frame in the shifted coordinates.
void SetBoundsOrigin(NSViewObject *self, SEL, NSPoint origin) {
    if (IsPlain(self->toFrame)) {
        Transform(self, AffineMap::Translation(double(self->bounds.origin.x) - origin.x,
                                               double(self->bounds.origin.y) - origin.y));
        self->bounds.origin = origin;
        return;
    }
    double atOriginX = 0, atOriginY = 0;
    self->toFrame.Inverse().Apply(atOriginX, atOriginY);
    Transform(self, AffineMap::Translation(atOriginX - origin.x, atOriginY - origin.y));
    appkit::UpdateBounds(self);
}

// Scales the coordinate system about the bounds origin so that the bounds rectangle has `size`.
// Along an axis where either size is zero no scale follows from them: that axis keeps its scale
// and only the size answered changes.
void SetBoundsSize(NSViewObject *self, SEL, NSSize size) {
    auto factor = [](CGFloat now, CGFloat wanted) { return now != 0 && wanted != 0 ? double(now) / wanted : 1.0; };
    double kx = factor(self->bounds.size.width, size.width), ky = factor(self->bounds.size.height, size.height);
    double ox = self->bounds.origin.x, oy = self->bounds.origin.y;
    Transform(self, AffineMap{kx, 0, 0, ky, ox - kx * ox, oy - ky * oy});
    self->bounds.size = size;
}

void SetBounds(NSViewObject *self, SEL, NSRect bounds) {
    SetBoundsSize(self, nullptr, bounds.size);
    SetBoundsOrigin(self, nullptr, bounds.origin);
}

void TranslateOriginToPoint(NSViewObject *self, SEL, NSPoint point) {
    Transform(self, AffineMap::Translation(point.x, point.y));
    self->bounds.origin.x -= point.x;
    self->bounds.origin.y -= point.y;
}

// A zero factor would leave no coordinate system to answer bounds in: along that axis the scale
// stays as it was, as in setBoundsSize:.
void ScaleUnitSquareToSize(NSViewObject *self, SEL, NSSize unit) {
    Transform(self, AffineMap::Scaling(unit.width != 0 ? unit.width : 1, unit.height != 0 ? unit.height : 1));
    appkit::UpdateBounds(self);
}

// The coordinate system turns about its own origin (0, 0); the frame stays as it is, and the
// bounds become the rectangle that encloses the frame in the turned coordinates.
CGFloat BoundsRotation(NSViewObject *self, SEL) { return self->boundsRotation; }
void SetBoundsRotation(NSViewObject *self, SEL, CGFloat degrees) {
    Transform(self, AffineMap::Rotation(double(degrees) - self->boundsRotation));
    self->boundsRotation = degrees;
    self->rotatedEver = true;
    appkit::UpdateBounds(self);
}
void RotateByAngle(NSViewObject *self, SEL, CGFloat degrees) {
    SetBoundsRotation(self, nullptr, self->boundsRotation + degrees);
}

// ---------- the hierarchy ----------

id Superview(NSViewObject *self, SEL) { return self->superview; }
id Window(NSViewObject *self, SEL) { return self->Window(); }

// The view's own array of its subviews, back to front, as classic Cocoa answers it: it holds the
// view's one retain on each subview and changes as the hierarchy changes, so a caller that
// changes the hierarchy while going through it copies it first.
id SubviewArray(NSViewObject *self) {
    if (!self->subviewArray)
        self->subviewArray = platform::Strong::Adopt(
            objc::Send<id>(objc::Send<id>(objc_getClass("NSMutableArray"), Sel<"alloc">()), Sel<"init">()));
    return self->subviewArray;
}
id Subviews(NSViewObject *self, SEL) { return SubviewArray(self); }

// The index of `child`, a subview of `self`: at once when its place is known, otherwise after
// numbering the subviews whose places are not.
size_t IndexOf(NSViewObject *self, const NSViewObject *child) {
    size_t index = size_t(child->place - self->firstPlace);
    if (index < self->knownPlaces && self->subviews[index] == child) return index;
    for (size_t i = self->knownPlaces; i < self->subviews.size(); ++i)
        self->subviews[i]->place = self->firstPlace + (long long)i;
    self->knownPlaces = self->subviews.size();
    return size_t(child->place - self->firstPlace);
}

// Keeps the places known across a removal at `index`: at the front every place stays right when
// counting starts one later; elsewhere the places from `index` on are no longer known.
void PlacesAfterRemoval(NSViewObject *self, size_t index) {
    if (index == 0) {
        ++self->firstPlace;
        if (self->knownPlaces) --self->knownPlaces;
    } else {
        self->knownPlaces = std::min(self->knownPlaces, index);
    }
}

// The same for an insertion of `child` at `index`, before the list grows: at the front counting
// starts one earlier, at the end of a fully known list the new place follows the last.
void PlacesAfterInsertion(NSViewObject *self, NSViewObject *child, size_t index) {
    size_t count = self->subviews.size();
    if (index == 0) {
        child->place = --self->firstPlace;
        ++self->knownPlaces;
    } else if (index == count && self->knownPlaces == count) {
        child->place = self->firstPlace + (long long)count;
        ++self->knownPlaces;
    } else {
        self->knownPlaces = std::min(self->knownPlaces, index);
    }
}

// Gives `view` and everything below it `top` as the frame view at the top of their hierarchy.
// A view that holds it already has it for all its descendants too, so a leaf joining or leaving
// costs the same however large the tree.
void SetTopFrameView(NSViewObject *view, NSViewObject *top) {
    if (view->topFrameView == top) return;
    std::vector<NSViewObject *> pending{view};
    while (!pending.empty()) {
        NSViewObject *v = pending.back();
        pending.pop_back();
        v->topFrameView = top;
        pending.insert(pending.end(), v->subviews.begin(), v->subviews.end());
    }
}

// Takes the view out of its superview's list, which gives up the superview's retain on it; the
// caller holds it if it must survive.
void Detach(NSViewObject *child) {
    NSViewObject *parent = child->superview;
    if (!parent) return;
    if (NSWindowObject *w = parent->Window()) appkit::ViewLeavesWindow(child, w);
    child->superview = nullptr;
    if (child->nextResponder == parent) child->nextResponder = nil;
    if (NSWindowObject *framed = parent->windowOfContent) appkit::ContentViewLeavesFrame(framed, child);
    SetTopFrameView(child, child->isFrameView ? child : nullptr);
    size_t index = IndexOf(parent, child);
    PlacesAfterRemoval(parent, index);
    parent->subviews.EraseAt(index);
    objc::Send<void>(SubviewArray(parent), Sel<"removeObjectAtIndex:">(), (NSUInteger)index);  // may free it
}

// The view that may become a subview of `self`, or nullptr when nothing is to be done: a nil
// view, the receiver or one of its ancestors is left where it is (a view tree has no loops), as
// Cocoa leaves it. An object that is not a view cannot answer a view's messages.
NSViewObject *Adoptable(NSViewObject *self, id subview, const char *selector) {
    if (!subview) return nullptr;
    NSViewObject *child = AsView(subview);
    if (!child)
        platform::Raise(NSInvalidArgumentException, "-[NSView %s]: %s is not a view", selector, object_getClassName(subview));
    bool loop = child == self || (!child->subviews.empty() && self->IsDescendantOf(child));
    return loop ? nullptr : child;
}

// Puts a detached view into the list at `index` (at most the end); the superview retains it and
// becomes its next responder.
void Insert(NSViewObject *self, NSViewObject *child, size_t index) {
    index = std::min(index, self->subviews.size());
    objc::Send<void>(SubviewArray(self), Sel<"insertObject:atIndex:">(), (id)child, (NSUInteger)index);
    PlacesAfterInsertion(self, child, index);
    self->subviews.InsertAt(index, child);
    child->superview = self;
    child->nextResponder = self;
    SetTopFrameView(child, self->topFrameView);
}

void AddSubview(NSViewObject *self, SEL, id subview) {
    NSViewObject *child = Adoptable(self, subview, "addSubview:");
    if (!child) return;
    platform::Strong keep(subview);  // survives leaving its old superview
    Detach(child);
    Insert(self, child, self->subviews.size());
}

// Directly above or below `other`; above or below every sibling when `other` is nil or not a
// subview of the receiver.
void AddSubviewPositioned(NSViewObject *self, SEL, id subview, NSWindowOrderingMode place, id other) {
    NSViewObject *child = Adoptable(self, subview, "addSubview:positioned:relativeTo:");
    if (!child) return;
    if (place != NSWindowAbove && place != NSWindowBelow)
        platform::Raise(NSInvalidArgumentException,
                   "-[NSView addSubview:positioned:relativeTo:]: %ld is neither NSWindowAbove nor NSWindowBelow",
                   (long)place);
    platform::Strong keep(subview);
    Detach(child);
    NSViewObject *sibling = AsView(other);
    size_t index = sibling && sibling->superview == self ? IndexOf(self, sibling) + (place == NSWindowAbove)
                   : place == NSWindowAbove             ? self->subviews.size()
                                                        : 0;
    Insert(self, child, index);
}

// The new view takes the old one's place in the list; the old one leaves (and is released).
// Nothing happens when the old view is not a subview of the receiver (nil included) or the new
// one could not be added.
void ReplaceSubview(NSViewObject *self, SEL, id oldView, id newView) {
    NSViewObject *old = AsView(oldView);
    NSViewObject *replacement = Adoptable(self, newView, "replaceSubview:with:");
    if (!old || !replacement || old->superview != self || old == replacement) return;
    platform::Strong keepOld(oldView), keepNew(newView);
    Detach(replacement);
    size_t index = IndexOf(self, old);
    Detach(old);
    Insert(self, replacement, index);
}

void RemoveFromSuperview(NSViewObject *self, SEL) { Detach(self); }

BOOL IsDescendantOf(NSViewObject *self, SEL, id other) {
    NSViewObject *v = AsView(other);
    return v && self->IsDescendantOf(v) ? YES : NO;
}

id AncestorSharedWithView(NSViewObject *self, SEL, id other) {
    NSViewObject *v = AsView(other);
    return v ? appkit::SharedAncestor(self, v) : nil;
}

// Hiding a view that holds its window's first responder gives the first responder back to the
// window (there is no key view loop to pick the next one from).
void SetHidden(NSViewObject *self, SEL, BOOL hidden) {
    self->state.hidden = hidden ? YES : NO;
    if (hidden)
        if (NSWindowObject *w = self->Window()) appkit::ViewLeavesWindow(self, w);
}

// Mnemonics and key equivalents go down the hierarchy, back to front, until a view takes one.
BOOL AskSubviews(NSViewObject *self, SEL cmd, id argument) {
    for (const platform::Strong &s : HeldSubviews(self))
        if (objc::Send<BOOL>(s.get(), cmd, argument)) return YES;
    return NO;
}

void SetNeedsDisplayInRect(NSViewObject *self, SEL, NSRect) { self->state.needsDisplay = YES; }

void DrawRect(NSViewObject *, SEL, NSRect) {}

}  // namespace

NSWindowObject *NSViewObject::Window() const { return topFrameView ? topFrameView->windowOfContent : nullptr; }

bool NSViewObject::IsDescendantOf(const NSViewObject *ancestor) const {
    for (const NSViewObject *v = this; v; v = v->superview)
        if (v == ancestor) return true;
    return false;
}

NSViewObject::~NSViewObject() {
    // Subviews outlive us only if someone else holds them (the array's release gives up our
    // retains): they lose their superview.
    for (NSViewObject *child : subviews) {
        child->superview = nullptr;
        if (child->nextResponder == this) child->nextResponder = nil;
        SetTopFrameView(child, child->isFrameView ? child : nullptr);
    }
}

AffineMap AffineMap::Rotation(double degrees) {
    double turns = degrees / 90.0;
    double s, c;
    if (turns == std::floor(turns)) {
        static const double kSin[] = {0, 1, 0, -1}, kCos[] = {1, 0, -1, 0};
        long quadrant = long(std::fmod(std::fmod(turns, 4.0) + 4.0, 4.0));
        s = kSin[quadrant];
        c = kCos[quadrant];
    } else {
        double radians = degrees * M_PI / 180.0;
        s = std::sin(radians);
        c = std::cos(radians);
    }
    return {c, s, -s, c, 0, 0};
}

AffineMap AffineMap::Inverse() const {
    double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return {};
    AffineMap m{d / det, -b / det, -c / det, a / det, 0, 0};
    m.tx = -(m.a * tx + m.c * ty);
    m.ty = -(m.b * tx + m.d * ty);
    return m;
}

namespace appkit {

Class ViewClass() { return gViewClass; }

namespace {
size_t Depth(const NSViewObject *v) {
    size_t depth = 0;
    for (; v->superview; v = v->superview) ++depth;
    return depth;
}
}  // namespace

NSViewObject *SharedAncestor(NSViewObject *a, NSViewObject *b) {
    if (!a || !b) return nullptr;
    size_t depthA = Depth(a), depthB = Depth(b);
    for (; depthA > depthB; --depthA) a = a->superview;
    for (; depthB > depthA; --depthB) b = b->superview;
    while (a != b) a = a->superview, b = b->superview;
    return a;
}

CGFloat ToCoordinate(double value) {
    double whole = std::round(value);
    return CGFloat(std::abs(value - whole) <= 1e-9 * std::max(1.0, std::abs(value)) ? whole : value);
}

NSRect EnclosingRect(const AffineMap &map, NSRect rect) {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (double cx : {double(rect.origin.x), double(rect.origin.x) + rect.size.width})
        for (double cy : {double(rect.origin.y), double(rect.origin.y) + rect.size.height}) {
            double x = cx, y = cy;
            map.Apply(x, y);
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    return NSMakeRect(ToCoordinate(minX), ToCoordinate(minY), ToCoordinate(maxX - minX), ToCoordinate(maxY - minY));
}

// In a plain coordinate system the bounds are the frame seen through it corner for corner, so
// they keep the sign of the frame's size (a frame of negative size has bounds of negative size);
// turned, they are the rectangle enclosing it.
void UpdateBounds(NSViewObject *view) {
    AffineMap toView = view->toFrame.Inverse();
    NSRect frame = NSMakeRect(0, 0, view->frame.size.width, view->frame.size.height);
    if (!IsPlain(toView)) {
        view->bounds = EnclosingRect(toView, frame);
        return;
    }
    double x0 = 0, y0 = 0, x1 = frame.size.width, y1 = frame.size.height;
    toView.Apply(x0, y0);
    toView.Apply(x1, y1);
    view->bounds = NSMakeRect(ToCoordinate(x0), ToCoordinate(y0), ToCoordinate(x1 - x0), ToCoordinate(y1 - y0));
}

}  // namespace appkit

void appkit::DefineViewClass() {
    gViewClass = platform::DefineClass<NSViewObject>("NSView", appkit::ResponderClass());
    platform::AddMethods(gViewClass, {
        platform::Method("initWithFrame:", &InitWithFrame),
        platform::Method("init", &Init),
        platform::Method("frame", &Frame),
        platform::Method("setFrame:", &SetFrame),
        platform::Method("setFrameOrigin:", &SetFrameOrigin),
        platform::Method("setFrameSize:", &SetFrameSize),
        platform::Method("frameRotation", &FrameRotation),
        platform::Method("setFrameRotation:", &SetFrameRotation),
        platform::Method("frameCenterRotation", &FrameCenterRotation),
        platform::Method("setFrameCenterRotation:", &SetFrameCenterRotation),
        platform::Method("bounds", &Bounds),
        platform::Method("setBounds:", &SetBounds),
        platform::Method("setBoundsOrigin:", &SetBoundsOrigin),
        platform::Method("setBoundsSize:", &SetBoundsSize),
        platform::Method("boundsRotation", &BoundsRotation),
        platform::Method("setBoundsRotation:", &SetBoundsRotation),
        platform::Method("rotateByAngle:", &RotateByAngle),
        platform::Method("translateOriginToPoint:", &TranslateOriginToPoint),
        platform::Method("scaleUnitSquareToSize:", &ScaleUnitSquareToSize),
        platform::Method("resizeSubviewsWithOldSize:", &ResizeSubviewsWithOldSize),
        platform::Method("resizeWithOldSuperviewSize:", &ResizeWithOldSuperviewSize),
        platform::Method("superview", &Superview),
        platform::Method("subviews", &Subviews),
        platform::Method("addSubview:", &AddSubview),
        platform::Method("addSubview:positioned:relativeTo:", &AddSubviewPositioned),
        platform::Method("replaceSubview:with:", &ReplaceSubview),
        platform::Method("removeFromSuperview", &RemoveFromSuperview),
        platform::Method("window", &Window),
        platform::Method("isDescendantOf:", &IsDescendantOf),
        platform::Method("ancestorSharedWithView:", &AncestorSharedWithView),
        platform::Method("setHidden:", &SetHidden),
        platform::Method("performMnemonic:", &AskSubviews),
        platform::Method("performKeyEquivalent:", &AskSubviews),
        platform::Method("setNeedsDisplayInRect:", &SetNeedsDisplayInRect),
        platform::Method("drawRect:", &DrawRect),
    });
    appkit::AddViewStateMethods(gViewClass);
}
