// NSView's coordinate systems: bounds translated, scaled and rotated, frames rotated about their
// origin or their centre, flipped views, and the conversions of points, sizes and rectangles
// through nested views and to and from the window. Every expected number is worked out by hand
// in the comment above it.
#include "AppKitTestSupport.h"

#include <cmath>

namespace {

BOOL Yes(objc_object *, SEL) { return YES; }

// A view subclass that says it is flipped, as custom views do.
Class FlippedViewClass() {
    static Class cls = [] {
        Class c = objc_allocateClassPair(objc_getClass("NSView"), "GeometryFlippedView", 0);
        objc::AddMethod(c, "isFlipped", &Yes);
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

class ViewGeometryTest : public AppKitTest {
protected:
    void TearDown() override {
        AppKitTest::TearDown();
        EXPECT_EQ(TKVLiveObjectCount("GeometryFlippedView"), 0);
    }
    static id View(NSRect frame) { return New("NSView", "initWithFrame:", frame); }
};

constexpr float kNear = 1e-3f;
#define EXPECT_POINT_NEAR(actual, ex, ey)        \
    do {                                         \
        NSPoint p_ = (actual);                   \
        EXPECT_NEAR(p_.x, (ex), kNear) << "x";   \
        EXPECT_NEAR(p_.y, (ey), kNear) << "y";   \
    } while (0)
#define EXPECT_RECT_NEAR(actual, ex, ey, ew, eh)            \
    do {                                                    \
        NSRect r_ = (actual);                               \
        EXPECT_NEAR(r_.origin.x, (ex), kNear) << "x";       \
        EXPECT_NEAR(r_.origin.y, (ey), kNear) << "y";       \
        EXPECT_NEAR(r_.size.width, (ew), kNear) << "w";     \
        EXPECT_NEAR(r_.size.height, (eh), kNear) << "h";    \
    } while (0)

TEST_F(ViewGeometryTest, BoundsRotationMakesTheBoundsTheRectangleEnclosingTheTurnedFrame) {
    struct Case {
        NSSize frameSize;
        CGFloat degrees;
        NSRect bounds;
    };
    const float r2 = std::sqrt(2.0f);
    const Case cases[] = {
        // 200 x 100 turned a quarter: the frame corner (200, 0) is (0, -200) in the view's
        // coordinates and (0, 100) is (100, 0).
        {NSMakeSize(200, 100), 90, NSMakeRect(0, -200, 100, 200)},
        {NSMakeSize(200, 100), -90, NSMakeRect(-100, 0, 100, 200)},
        {NSMakeSize(200, 100), 180, NSMakeRect(-200, -100, 200, 100)},
        // 100 x 100 at 45 degrees: corners at (70.7, -70.7), (70.7, 70.7) and (141.4, 0).
        {NSMakeSize(100, 100), 45, NSMakeRect(0, -50 * r2, 100 * r2, 100 * r2)},
        {NSMakeSize(100, 100), 360, NSMakeRect(0, 0, 100, 100)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.degrees);
        Owned v(View(NSMakeRect(7, 9, c.frameSize.width, c.frameSize.height)));
        Msg(v, "setBoundsRotation:", c.degrees);
        EXPECT_EQ(Msg<CGFloat>(v, "boundsRotation"), c.degrees);
        EXPECT_RECT_NEAR(Msg<NSRect>(v, "bounds"), c.bounds.origin.x, c.bounds.origin.y, c.bounds.size.width,
                         c.bounds.size.height);
        EXPECT_EQ(Msg<NSRect>(v, "frame"), NSMakeRect(7, 9, c.frameSize.width, c.frameSize.height))
            << "the frame does not turn";
        v.Release();
    }

    // Turned and turned back: the bounds are the frame's again, but the view counts as rotated.
    Owned v(View(NSMakeRect(0, 0, 100, 100)));
    EXPECT_EQ(Msg<BOOL>(v, "isRotatedFromBase"), NO);
    Msg(v, "setBoundsRotation:", 30.0f);
    Msg(v, "rotateByAngle:", 15.0f);
    EXPECT_EQ(Msg<CGFloat>(v, "boundsRotation"), 45.0f);
    Msg(v, "setBoundsRotation:", 0.0f);
    EXPECT_EQ(Msg<NSRect>(v, "bounds"), NSMakeRect(0, 0, 100, 100));
    EXPECT_EQ(Msg<BOOL>(v, "isRotatedFromBase"), YES);
    EXPECT_EQ(Msg<BOOL>(v, "isRotatedOrScaledFromBase"), YES);
}

// content view (0, 0) > view at (50, 50), 100 x 100
TEST_F(ViewGeometryTest, RotationsEnterEveryConversion) {
    struct Case {
        const char *what;
        CGFloat frameDegrees, boundsDegrees;
        NSPoint tenAlongX;  // (10, 0) of the view, in the window
        NSSize size;  // (10, 20) of the view, in the window
        NSRect rect;  // (0, 0, 10, 20) of the view, in the window
    };
    const Case cases[] = {
        {"unrotated", 0, 0, NSMakePoint(60, 50), NSMakeSize(10, 20), NSMakeRect(50, 50, 10, 20)},
        // (10, 0) turns to (0, 10); (10, 20) to (-20, 10); the rectangle's corners to x 30...50,
        // y 50...60.
        {"bounds rotated", 0, 90, NSMakePoint(50, 60), NSMakeSize(20, 10), NSMakeRect(30, 50, 20, 10)},
        {"frame rotated", 90, 0, NSMakePoint(50, 60), NSMakeSize(20, 10), NSMakeRect(30, 50, 20, 10)},
        // both: a half turn about the frame origin
        {"both rotated", 90, 90, NSMakePoint(40, 50), NSMakeSize(10, 20), NSMakeRect(40, 30, 10, 20)},
        // 45 degrees: (10, 0) to (7.07, 7.07); (10, 20) to (-7.07, 21.21); the rectangle's
        // corners (0, 0), (7.07, 7.07), (-14.14, 14.14) and (-7.07, 21.21)
        {"bounds at 45", 0, 45, NSMakePoint(50 + 7.0711f, 50 + 7.0711f), NSMakeSize(7.0711f, 21.2132f),
         NSMakeRect(50 - 14.1421f, 50, 21.2132f, 21.2132f)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Owned w(NewWindow(NSMakeRect(300, 300, 200, 200)));
        id content = Msg<id>(w, "contentView");
        Owned v(View(NSMakeRect(50, 50, 100, 100)));
        Msg(content, "addSubview:", v);
        Msg(v, "setFrameRotation:", c.frameDegrees);
        Msg(v, "setBoundsRotation:", c.boundsDegrees);

        EXPECT_POINT_NEAR(Msg<NSPoint>(v, "convertPoint:toView:", NSMakePoint(10, 0), (id)nil), c.tenAlongX.x,
                          c.tenAlongX.y);
        EXPECT_POINT_NEAR(Msg<NSPoint>(v, "convertPoint:fromView:", c.tenAlongX, (id)nil), 10, 0);
        EXPECT_POINT_NEAR(Msg<NSPoint>(content, "convertPoint:fromView:", NSMakePoint(10, 0), v), c.tenAlongX.x,
                          c.tenAlongX.y);
        NSSize s = Msg<NSSize>(v, "convertSize:toView:", NSMakeSize(10, 20), content);
        EXPECT_NEAR(s.width, c.size.width, kNear);
        EXPECT_NEAR(s.height, c.size.height, kNear);
        EXPECT_RECT_NEAR(Msg<NSRect>(v, "convertRect:toView:", NSMakeRect(0, 0, 10, 20), (id)nil), c.rect.origin.x,
                         c.rect.origin.y, c.rect.size.width, c.rect.size.height);
        EXPECT_RECT_NEAR(Msg<NSRect>(content, "convertRect:fromView:", NSMakeRect(0, 0, 10, 20), v),
                         c.rect.origin.x, c.rect.origin.y, c.rect.size.width, c.rect.size.height);
    }
}

// window content > outer at (10, 20), 100 x 50 with bounds 200 x 100 (half a point per unit)
// > inner at (40, 0), 20 x 20, frame turned a quarter
TEST_F(ViewGeometryTest, NestedScaledAndRotatedViewsConvertThroughEveryLevel) {
    Owned w(NewWindow(NSMakeRect(300, 300, 200, 100)));
    id content = Msg<id>(w, "contentView");
    Owned outer(View(NSMakeRect(10, 20, 100, 50)));
    Msg(outer, "setBoundsSize:", NSMakeSize(200, 100));
    Owned inner(View(NSMakeRect(40, 0, 20, 20)));
    Msg(inner, "setFrameRotation:", 90.0f);
    Msg(content, "addSubview:", outer);
    Msg(outer, "addSubview:", inner);

    // (2, 0) turns to (0, 2), lies at (40, 2) in the outer view, (20, 1) scaled, (30, 21) in the
    // content view, which is the window's base.
    EXPECT_EQ(Msg<NSPoint>(inner, "convertPoint:toView:", NSMakePoint(2, 0), outer), NSMakePoint(40, 2));
    EXPECT_EQ(Msg<NSPoint>(inner, "convertPoint:toView:", NSMakePoint(2, 0), content), NSMakePoint(30, 21));
    EXPECT_EQ(Msg<NSPoint>(inner, "convertPoint:toView:", NSMakePoint(2, 0), (id)nil), NSMakePoint(30, 21));
    EXPECT_EQ(Msg<NSPoint>(inner, "convertPoint:fromView:", NSMakePoint(30, 21), (id)nil), NSMakePoint(2, 0));
    EXPECT_EQ(Msg<NSPoint>(outer, "convertPoint:fromView:", NSMakePoint(2, 0), inner), NSMakePoint(40, 2));
    // (4, 2) turns to (-2, 4), scales to (-1, 2): sizes come out positive.
    EXPECT_EQ(Msg<NSSize>(inner, "convertSize:toView:", NSMakeSize(4, 2), content), NSMakeSize(1, 2));
    EXPECT_EQ(Msg<NSSize>(inner, "convertSize:fromView:", NSMakeSize(1, 2), content), NSMakeSize(4, 2));
    // The inner bounds (0, 0, 20, 20) cover x 20...40 and y 0...20 in the outer view, half that in
    // the window.
    EXPECT_EQ(Msg<NSRect>(inner, "convertRect:toView:", NSMakeRect(0, 0, 20, 20), outer), NSMakeRect(20, 0, 20, 20));
    EXPECT_EQ(Msg<NSRect>(inner, "convertRect:toView:", NSMakeRect(0, 0, 20, 20), (id)nil),
              NSMakeRect(20, 20, 10, 10));
    EXPECT_EQ(Msg<NSRect>(content, "convertRect:fromView:", NSMakeRect(0, 0, 20, 20), inner),
              NSMakeRect(20, 20, 10, 10));
    EXPECT_EQ(Msg<NSPoint>(w, "convertBaseToScreen:",
                           Msg<NSPoint>(inner, "convertPoint:toView:", NSMakePoint(2, 0), (id)nil)),
              NSMakePoint(330, 321))
        << "view, base and screen coordinates chain";
    EXPECT_EQ(Msg<BOOL>(inner, "isRotatedFromBase"), YES);
    EXPECT_EQ(Msg<BOOL>(outer, "isRotatedFromBase"), NO);
    EXPECT_EQ(Msg<BOOL>(outer, "isRotatedOrScaledFromBase"), YES);
    EXPECT_EQ(Msg<BOOL>(content, "isRotatedOrScaledFromBase"), NO);
}

TEST_F(ViewGeometryTest, BoundsOperationsMoveAndScaleTheCoordinateSystem) {
    Owned root(View(NSMakeRect(0, 0, 300, 300)));
    Owned v(View(NSMakeRect(0, 0, 100, 100)));
    Msg(root, "addSubview:", v);
    auto inRoot = [&](NSPoint p) { return Msg<NSPoint>(v, "convertPoint:toView:", p, root); };

    // The bounds origin lies at the frame origin.
    Msg(v, "setBoundsOrigin:", NSMakePoint(-50, -50));
    EXPECT_EQ(Msg<NSRect>(v, "bounds"), NSMakeRect(-50, -50, 100, 100));
    EXPECT_EQ(inRoot(NSMakePoint(0, 0)), NSMakePoint(50, 50));
    // The new origin is the old (10, 10).
    Msg(v, "translateOriginToPoint:", NSMakePoint(10, 10));
    EXPECT_EQ(Msg<NSRect>(v, "bounds"), NSMakeRect(-60, -60, 100, 100));
    EXPECT_EQ(inRoot(NSMakePoint(0, 0)), NSMakePoint(60, 60));

    // 200 x 50 units in 100 x 100 points: half a point across, two up.
    Msg(v, "setBounds:", NSMakeRect(0, 0, 200, 50));
    EXPECT_EQ(Msg<NSRect>(v, "bounds"), NSMakeRect(0, 0, 200, 50));
    EXPECT_EQ(inRoot(NSMakePoint(100, 25)), NSMakePoint(50, 50));
    // The unit square becomes 2 x 1 units: the bounds halve across.
    Msg(v, "scaleUnitSquareToSize:", NSMakeSize(2, 1));
    EXPECT_EQ(Msg<NSRect>(v, "bounds"), NSMakeRect(0, 0, 100, 50));
    EXPECT_EQ(inRoot(NSMakePoint(100, 25)), NSMakePoint(100, 50));
    EXPECT_EQ(RaisedName([&] { Msg(v, "scaleUnitSquareToSize:", NSMakeSize(0, 1)); }), "");
    EXPECT_EQ(Msg<NSRect>(v, "bounds"), NSMakeRect(0, 0, 100, 50)) << "a zero factor leaves its axis's scale";
    // A resize keeps the scale: 50 x 50 points hold 50 x 25 units.
    Msg(v, "setFrameSize:", NSMakeSize(50, 50));
    EXPECT_EQ(Msg<NSRect>(v, "bounds"), NSMakeRect(0, 0, 50, 25));

    // Scaled after turning: the scale applies first, in the view's own coordinates. (10, 0) turns
    // to (0, 10); (0, 10) doubles to (0, 20) and turns to (-20, 0).
    Owned t(View(NSMakeRect(0, 0, 100, 100)));
    Msg(root, "addSubview:", t);
    Msg(t, "setBoundsRotation:", 90.0f);
    Msg(t, "scaleUnitSquareToSize:", NSMakeSize(1, 2));
    EXPECT_EQ(Msg<NSPoint>(t, "convertPoint:toView:", NSMakePoint(10, 0), root), NSMakePoint(0, 10));
    EXPECT_EQ(Msg<NSPoint>(t, "convertPoint:toView:", NSMakePoint(0, 10), root), NSMakePoint(-20, 0));
    EXPECT_EQ(Msg<NSRect>(t, "bounds"), NSMakeRect(0, -50, 100, 50));

    EXPECT_EQ(RaisedName([&] { Msg(v, "setBoundsRotation:", (CGFloat)NAN); }), "");
    EXPECT_TRUE(std::isnan(Msg<CGFloat>(v, "boundsRotation"))) << "taken as given";
}

TEST_F(ViewGeometryTest, CenterRotationTurnsTheFrameAboutItsCentre) {
    Owned root(View(NSMakeRect(0, 0, 300, 300)));
    Owned v(View(NSMakeRect(0, 0, 100, 50)));
    Msg(root, "addSubview:", v);
    // The centre (50, 25) stays: the origin moves to (50, 25) - (-25, 50) = (75, -25).
    Msg(v, "setFrameCenterRotation:", 90.0f);
    EXPECT_EQ(Msg<CGFloat>(v, "frameCenterRotation"), 90.0f);
    EXPECT_EQ(Msg<CGFloat>(v, "frameRotation"), 90.0f);
    EXPECT_EQ(Msg<NSRect>(v, "frame"), NSMakeRect(75, -25, 100, 50));
    EXPECT_EQ(Msg<NSPoint>(v, "convertPoint:toView:", NSMakePoint(50, 25), root), NSMakePoint(50, 25));
    Msg(v, "setFrameCenterRotation:", 0.0f);
    EXPECT_EQ(Msg<NSRect>(v, "frame"), NSMakeRect(0, 0, 100, 50)) << "turned back about the same centre";
}

TEST_F(ViewGeometryTest, AFlippedViewCountsDownFromItsTop) {
    Owned w(NewWindow(NSMakeRect(0, 0, 200, 100)));
    id content = Msg<id>(w, "contentView");
    Owned flipped(Msg<id>(Msg<id>(FlippedViewClass(), "alloc"), "initWithFrame:", NSMakeRect(20, 10, 100, 50)));
    Msg(content, "addSubview:", flipped);
    ASSERT_EQ(Msg<BOOL>(flipped, "isFlipped"), YES);
    // (5, 0) is the top-left corner's neighbour: 50 up from the frame origin.
    EXPECT_EQ(Msg<NSPoint>(flipped, "convertPoint:toView:", NSMakePoint(5, 0), (id)nil), NSMakePoint(25, 60));
    EXPECT_EQ(Msg<NSPoint>(flipped, "convertPoint:toView:", NSMakePoint(5, 40), content), NSMakePoint(25, 20));
    EXPECT_EQ(Msg<NSPoint>(flipped, "convertPoint:fromView:", NSMakePoint(25, 20), content), NSMakePoint(5, 40));
    EXPECT_EQ(Msg<NSRect>(flipped, "convertRect:toView:", NSMakeRect(0, 0, 10, 20), content),
              NSMakeRect(20, 40, 10, 20));
    EXPECT_EQ(Msg<NSSize>(flipped, "convertSize:toView:", NSMakeSize(10, 20), content), NSMakeSize(10, 20));
    EXPECT_EQ(Msg<BOOL>(flipped, "isRotatedOrScaledFromBase"), NO) << "a flip is no scale";

    // A plain subview of a flipped view keeps its own upward axis. Its frame (10, 10, 20, 20)
    // reaches from 10 to 30 down from the flipped view's top, so its own origin, its bottom-left
    // corner, is 30 down: 20 up from the bottom of the flipped view, 30 up in the window.
    Owned child(View(NSMakeRect(10, 10, 20, 20)));
    Msg(flipped, "addSubview:", child);
    EXPECT_EQ(Msg<NSPoint>(child, "convertPoint:toView:", NSMakePoint(0, 0), content), NSMakePoint(30, 30));
    EXPECT_EQ(Msg<NSPoint>(child, "convertPoint:toView:", NSMakePoint(0, 5), content), NSMakePoint(30, 35));
    EXPECT_EQ(Msg<NSPoint>(child, "convertPoint:toView:", NSMakePoint(0, 0), flipped), NSMakePoint(10, 30));
    // and a flipped subview of a flipped view counts down with it
    Owned flippedChild(Msg<id>(Msg<id>(FlippedViewClass(), "alloc"), "initWithFrame:", NSMakeRect(10, 10, 20, 20)));
    Msg(flipped, "addSubview:", flippedChild);
    EXPECT_EQ(Msg<NSPoint>(flippedChild, "convertPoint:toView:", NSMakePoint(0, 5), flipped), NSMakePoint(10, 15));
}

TEST_F(ViewGeometryTest, VisibleRectIsWhatTheAncestorsLeaveOfTheBounds) {
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    Owned parent(View(NSMakeRect(0, 0, 50, 50)));
    Msg(parent, "setBoundsSize:", NSMakeSize(100, 100));  // 100 units in 50 points
    Owned child(View(NSMakeRect(80, 80, 40, 40)));
    Msg(Msg<id>(w, "contentView"), "addSubview:", parent);
    Msg(parent, "addSubview:", child);
    // The parent's bounds end at 100: 20 of the child's 40 units each way are left.
    EXPECT_EQ(Msg<NSRect>(child, "visibleRect"), NSMakeRect(0, 0, 20, 20));
    Msg(parent, "setHidden:", (BOOL)YES);
    EXPECT_EQ(Msg<NSRect>(child, "visibleRect"), NSZeroRect) << "nothing of a hidden view is visible";
}

TEST_F(ViewGeometryTest, TheContentViewFillsTheWindowsContentRectangle) {
    Owned w(NewWindow(NSMakeRect(300, 300, 200, 100)));
    id content = Msg<id>(w, "contentView");
    EXPECT_EQ(Msg<NSRect>(content, "frame"), NSMakeRect(0, 0, 200, 100));
    EXPECT_EQ(Msg<NSRect>(content, "bounds"), NSMakeRect(0, 0, 200, 100));
    Msg(w, "setFrame:display:", NSMakeRect(0, 0, 300, 200 + TKV_TITLE_BAR_HEIGHT), (BOOL)NO);
    EXPECT_EQ(Msg<NSRect>(content, "frame"), NSMakeRect(0, 0, 300, 200));

    Owned replacement(View(NSMakeRect(5, 5, 10, 10)));
    Msg(w, "setContentView:", replacement);
    EXPECT_EQ(Msg<NSRect>(replacement, "frame"), NSMakeRect(0, 0, 300, 200)) << "sized to the content rectangle";
    EXPECT_EQ(Msg<id>(replacement, "window"), w);
    EXPECT_EQ(Msg<id>(replacement, "nextResponder"), w);
    replacement.Release();

    Owned borderless(NewWindow(NSMakeRect(0, 0, 80, 60), NSBorderlessWindowMask));
    EXPECT_EQ(Msg<NSRect>(Msg<id>(borderless, "contentView"), "frame"), NSMakeRect(0, 0, 80, 60));
}

}  // namespace

namespace {

// The new bounds origin lies at the frame's origin, however the coordinate system is turned.
// A 100 x 50 frame turned a quarter has bounds {0, -100, 50, 100}; with (5, 5) at the frame's
// origin the frame spans x 5..55 and y -95..5.
TEST_F(ViewGeometryTest, NewBoundsOriginLiesAtTheFrameOriginOfATurnedView) {
    const struct {
        CGFloat degrees;
        NSRect bounds;
        NSPoint farCorner;  // where the frame's corner (100, 50) lands in the view
    } cases[] = {
        {0, NSMakeRect(5, 5, 100, 50), NSMakePoint(105, 55)},
        {90, NSMakeRect(5, -95, 50, 100), NSMakePoint(55, -95)},
        {180, NSMakeRect(-95, -45, 100, 50), NSMakePoint(-95, -45)},
        {-90, NSMakeRect(-45, 5, 50, 100), NSMakePoint(-45, 105)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.degrees);
        id root = View(NSMakeRect(0, 0, 500, 500));
        id v = View(NSMakeRect(20, 30, 100, 50));
        Msg(root, "addSubview:", v);
        Msg(v, "setBoundsRotation:", c.degrees);
        Msg(v, "setBoundsOrigin:", NSMakePoint(5, 5));
        EXPECT_RECT_NEAR(Msg<NSRect>(v, "bounds"), c.bounds.origin.x, c.bounds.origin.y, c.bounds.size.width,
                         c.bounds.size.height);
        // the new origin is at the frame's origin
        EXPECT_POINT_NEAR(Msg<NSPoint>(v, "convertPoint:toView:", NSMakePoint(5, 5), root), 20, 30);
        EXPECT_POINT_NEAR(Msg<NSPoint>(v, "convertPoint:fromView:", NSMakePoint(120, 80), root), c.farCorner.x,
                          c.farCorner.y);
        Msg(v, "release");
        Msg(root, "release");
    }
}

// Unscaled bounds follow the frame's size, its sign included; scaled ones keep their scale.
TEST_F(ViewGeometryTest, BoundsOfANegativeFrameSizeKeepItsSign) {
    const struct {
        NSSize boundsSize;  // set before the resize; {0, 0}: none
        NSSize frameSize;
        NSRect bounds;
    } cases[] = {
        {NSMakeSize(0, 0), NSMakeSize(-10, -5), NSMakeRect(0, 0, -10, -5)},
        {NSMakeSize(0, 0), NSMakeSize(-10, 5), NSMakeRect(0, 0, -10, 5)},
        {NSMakeSize(200, 50), NSMakeSize(-10, -5), NSMakeRect(0, 0, -20, -2.5f)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.frameSize.width);
        id v = View(NSMakeRect(0, 0, 100, 100));
        if (c.boundsSize.width != 0) Msg(v, "setBoundsSize:", c.boundsSize);
        Msg(v, "setFrameSize:", c.frameSize);
        EXPECT_EQ(Msg<NSRect>(v, "frame"), NSMakeRect(0, 0, c.frameSize.width, c.frameSize.height));
        EXPECT_EQ(Msg<NSRect>(v, "bounds"), c.bounds);
        Msg(v, "setFrameSize:", NSMakeSize(100, 100));
        EXPECT_EQ(Msg<NSRect>(v, "bounds").origin, NSMakePoint(0, 0)) << "and back";
        Msg(v, "release");
    }
}

}  // namespace
