// NSView's state and coordinate conversions: the stored flags and numbers of
// TKV_VIEW_STORED_STATE, the computed state, the tool tip, and conversions of points, sizes and
// rectangles between views.
//
// Conversions: a point of a view's coordinate system goes to its superview's through the view's
// own coordinate system (`toFrame`: bounds origin, scale and rotation), a flip when the view is
// flipped and its superview is not or the other way round, the frame's rotation about its
// origin and the frame origin. A nil view means the
// window's base coordinates, or, for a view outside any window, the coordinates its outermost
// ancestor's frame is given in. Sizes convert by the linear part alone and come out positive;
// rectangles come out as the rectangle enclosing the converted corners.
#include "AppKitObjects.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

using appkit::Sel;

namespace {

template <class> struct MemberOf;
template <class C, class T> struct MemberOf<T C::*> { using type = T; };
template <auto Member> using MemberType = typename MemberOf<decltype(Member)>::type;

template <auto Member> MemberType<Member> GetStored(NSViewObject *self, SEL) { return self->state.*Member; }
template <auto Member> void SetStored(NSViewObject *self, SEL, MemberType<Member> value) {
    if constexpr (std::is_same_v<MemberType<Member>, BOOL>)
        self->state.*Member = value ? YES : NO;
    else
        self->state.*Member = value;
}

NSViewObject *AsView(id obj) { return platform::As<NSViewObject>(obj, appkit::ViewClass()); }

// ---------- conversions ----------

bool IsFlipped(NSViewObject *v) { return v && objc::Send<BOOL>(v, Sel<"isFlipped">()); }

// From the view's coordinates to its superview's (or, for the outermost view, to the
// coordinates its frame is given in, which grow upwards). A view whose flip differs from its
// superview's turns upside down within its frame.
AffineMap ToSuperview(NSViewObject *v) {
    AffineMap m = v->toFrame;
    if (IsFlipped(v) != IsFlipped(v->superview)) m = AffineMap{1, 0, 0, -1, 0, v->frame.size.height}.After(m);
    return AffineMap::Translation(v->frame.origin.x, v->frame.origin.y)
        .After(AffineMap::Rotation(v->frameRotation))
        .After(m);
}

// From the view's coordinates to `ancestor`'s (the base coordinates for nullptr).
AffineMap UpTo(NSViewObject *v, const NSViewObject *ancestor) {
    AffineMap m;
    for (; v != ancestor; v = v->superview) m = ToSuperview(v).After(m);
    return m;
}
AffineMap ToBase(NSViewObject *v) { return UpTo(v, nullptr); }

// From `from`'s coordinates to `to`'s; a nil view stands for the base coordinates. The two meet
// in their nearest shared ancestor, so a conversion between a view and its superview, as each
// step of drawing makes, costs the same at any depth. Views of two hierarchies outside any
// window convert through the coordinates each outermost ancestor's frame is given in, as if
// those were one plane.
AffineMap Between(NSViewObject *from, NSViewObject *to, const char *) {
    if (from == to) return {};
    if (from && to == from->superview) return ToSuperview(from);
    if (to && from == to->superview) return ToSuperview(to).Inverse();
    NSViewObject *shared = appkit::SharedAncestor(from, to);
    AffineMap m = UpTo(from, shared);
    return to ? UpTo(to, shared).Inverse().After(m) : m;
}

NSPoint MapPoint(const AffineMap &m, NSPoint p) {
    double x = p.x, y = p.y;
    m.Apply(x, y);
    return NSMakePoint(appkit::ToCoordinate(x), appkit::ToCoordinate(y));
}
NSSize MapSize(AffineMap m, NSSize s) {
    m.tx = m.ty = 0;
    double w = s.width, h = s.height;
    m.Apply(w, h);
    return NSMakeSize(appkit::ToCoordinate(std::abs(w)), appkit::ToCoordinate(std::abs(h)));
}
NSRect MapRect(const AffineMap &m, NSRect r) { return appkit::EnclosingRect(m, r); }

NSPoint ConvertPointToView(NSViewObject *self, SEL, NSPoint p, id view) {
    return MapPoint(Between(self, AsView(view), "convertPoint:toView:"), p);
}
NSPoint ConvertPointFromView(NSViewObject *self, SEL, NSPoint p, id view) {
    return MapPoint(Between(AsView(view), self, "convertPoint:fromView:"), p);
}
NSSize ConvertSizeToView(NSViewObject *self, SEL, NSSize s, id view) {
    return MapSize(Between(self, AsView(view), "convertSize:toView:"), s);
}
NSSize ConvertSizeFromView(NSViewObject *self, SEL, NSSize s, id view) {
    return MapSize(Between(AsView(view), self, "convertSize:fromView:"), s);
}
NSRect ConvertRectToView(NSViewObject *self, SEL, NSRect r, id view) {
    return MapRect(Between(self, AsView(view), "convertRect:toView:"), r);
}
NSRect ConvertRectFromView(NSViewObject *self, SEL, NSRect r, id view) {
    return MapRect(Between(AsView(view), self, "convertRect:fromView:"), r);
}

NSRect Intersect(NSRect a, NSRect b) {
    CGFloat x0 = std::max(a.origin.x, b.origin.x), y0 = std::max(a.origin.y, b.origin.y);
    CGFloat x1 = std::min(a.origin.x + a.size.width, b.origin.x + b.size.width);
    CGFloat y1 = std::min(a.origin.y + a.size.height, b.origin.y + b.size.height);
    if (x1 <= x0 || y1 <= y0) return NSZeroRect;
    return NSMakeRect(x0, y0, x1 - x0, y1 - y0);
}

BOOL IsHiddenOrHasHiddenAncestor(NSViewObject *self, SEL) {
    for (const NSViewObject *v = self; v; v = v->superview)
        if (v->state.hidden) return YES;
    return NO;
}

// The part of the bounds that no ancestor clips away; nothing of a hidden view.
NSRect VisibleRect(NSViewObject *self, SEL) {
    if (IsHiddenOrHasHiddenAncestor(self, nullptr)) return NSZeroRect;
    NSRect visible = self->bounds;
    AffineMap toAncestor;  // from the view's coordinates to those of the ancestor reached
    for (NSViewObject *v = self; v->superview; v = v->superview) {
        toAncestor = ToSuperview(v).After(toAncestor);
        visible = Intersect(visible, MapRect(toAncestor.Inverse(), v->superview->bounds));
    }
    return visible;
}

// ---------- computed state ----------

BOOL Yes(NSViewObject *, SEL) { return YES; }
BOOL No(NSViewObject *, SEL) { return NO; }
BOOL CanDraw(NSViewObject *self, SEL) {
    return self->Window() && !IsHiddenOrHasHiddenAncestor(self, nullptr) ? YES : NO;
}
// Whether a rotation was ever set on the view or an ancestor, as Cocoa answers: still YES after
// the angle went back to 0.
BOOL IsRotatedFromBase(NSViewObject *self, SEL) {
    for (const NSViewObject *v = self; v; v = v->superview)
        if (v->rotatedEver) return YES;
    return NO;
}
// A flip is neither a rotation nor a scale.
BOOL IsRotatedOrScaledFromBase(NSViewObject *self, SEL) {
    if (IsRotatedFromBase(self, nullptr)) return YES;
    AffineMap m = ToBase(self);
    auto one = [](double v) { return std::abs(std::abs(v) - 1) < 1e-9; };
    auto zero = [](double v) { return std::abs(v) < 1e-9; };
    return one(m.a) && one(m.d) && zero(m.b) && zero(m.c) ? NO : YES;
}
// The nearest view, itself included, that says it is opaque; the outermost ancestor if none.
id OpaqueAncestor(NSViewObject *self, SEL) {
    NSViewObject *v = self;
    for (; v->superview; v = v->superview)
        if (objc::Send<BOOL>(v, Sel<"isOpaque">())) return v;
    return v;
}
// Changes made through the animator take effect at once.
id Animator(NSViewObject *self, SEL) { return appkit::AnimatorFor(self, self->animator); }

id ToolTip(NSViewObject *self, SEL) { return self->toolTip; }
void SetToolTip(NSViewObject *self, SEL, id text) { self->toolTip = text; }
void RemoveAllToolTips(NSViewObject *self, SEL) { self->toolTip.Reset(); }

}  // namespace

namespace appkit {

void AddViewStateMethods(Class v) {
    std::vector<platform::MethodRow> stored;
#define TKV_STATE_ROWS(type, member, getter, setter, initial)                              \
    stored.push_back(platform::Method(getter, &GetStored<&ViewStoredState::member>));            \
    if (*setter) stored.push_back(platform::Method(setter, &SetStored<&ViewStoredState::member>));
    TKV_VIEW_STORED_STATE(TKV_STATE_ROWS)
#undef TKV_STATE_ROWS
    platform::AddMethods(v, stored);
    platform::AddMethods(v, {
        platform::Method("isHiddenOrHasHiddenAncestor", &IsHiddenOrHasHiddenAncestor),
        platform::Method("isOpaque", &No),
        platform::Method("isFlipped", &No),
        platform::Method("wantsDefaultClipping", &Yes),
        platform::Method("canDraw", &CanDraw),
        platform::Method("isRotatedFromBase", &IsRotatedFromBase),
        platform::Method("isRotatedOrScaledFromBase", &IsRotatedOrScaledFromBase),
        platform::Method("opaqueAncestor", &OpaqueAncestor),
        platform::Method("animator", &Animator),
        platform::Method("toolTip", &ToolTip),
        platform::Method("setToolTip:", &SetToolTip),
        platform::Method("removeAllToolTips", &RemoveAllToolTips),
        platform::Method("convertPoint:toView:", &ConvertPointToView),
        platform::Method("convertPoint:fromView:", &ConvertPointFromView),
        platform::Method("convertSize:toView:", &ConvertSizeToView),
        platform::Method("convertSize:fromView:", &ConvertSizeFromView),
        platform::Method("convertRect:toView:", &ConvertRectToView),
        platform::Method("convertRect:fromView:", &ConvertRectFromView),
        platform::Method("visibleRect", &VisibleRect),
    });
}

}  // namespace appkit
