// Arguments Cocoa takes without raising, because its documentation names no exception for them:
// values that are not finite, zero scale factors, sizes no image can have pixels for, views of
// two hierarchies outside any window, views that cannot become subviews, next responders that
// are not responders. Each case checks both that nothing is raised and what the kit answers.
#include "AppKitTestSupport.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

class UnrefusedArgumentsTest : public AppKitTest {
protected:
    static id View(NSRect frame) { return New("NSView", "initWithFrame:", frame); }
};

constexpr CGFloat kNaN = std::numeric_limits<CGFloat>::quiet_NaN();
constexpr CGFloat kInf = std::numeric_limits<CGFloat>::infinity();

bool IsNaN(CGFloat v) { return std::isnan(v); }

// Each setter takes the value as given; the view answers it back.
TEST_F(UnrefusedArgumentsTest, GeometryThatIsNotFiniteIsTakenAsGiven) {
    struct Case {
        const char *what;
        std::function<void(id)> set;
        std::function<bool(id)> answered;
    };
    const Case cases[] = {
        {"setFrame: NaN origin", [](id v) { Msg(v, "setFrame:", NSMakeRect(kNaN, 1, 10, 10)); },
         [](id v) { return IsNaN(Msg<NSRect>(v, "frame").origin.x); }},
        {"setFrameOrigin: infinite", [](id v) { Msg(v, "setFrameOrigin:", NSMakePoint(1, kInf)); },
         [](id v) { return Msg<NSRect>(v, "frame").origin.y == kInf; }},
        {"setFrameSize: NaN", [](id v) { Msg(v, "setFrameSize:", NSMakeSize(kNaN, 5)); },
         [](id v) { return IsNaN(Msg<NSRect>(v, "frame").size.width); }},
        {"setFrameRotation: NaN", [](id v) { Msg(v, "setFrameRotation:", kNaN); },
         [](id v) { return IsNaN(Msg<CGFloat>(v, "frameRotation")); }},
        {"setFrameRotation: infinite", [](id v) { Msg(v, "setFrameRotation:", -kInf); },
         [](id v) { return Msg<CGFloat>(v, "frameRotation") == -kInf; }},
        {"setBoundsOrigin: NaN", [](id v) { Msg(v, "setBoundsOrigin:", NSMakePoint(kNaN, 0)); },
         [](id v) { return IsNaN(Msg<NSRect>(v, "bounds").origin.x); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        id v = View(NSMakeRect(0, 0, 10, 10));
        EXPECT_EQ(RaisedName([&] { c.set(v); }), "");
        EXPECT_TRUE(c.answered(v));
        Msg(v, "release");
    }
}

// initWithFrame: takes any frame and answers the view; nothing is left once it is released.
TEST_F(UnrefusedArgumentsTest, InitWithFrameTakesAFrameThatIsNotFiniteAndLeavesNothing) {
    const long views = TKVLiveObjectCount("NSView");
    for (NSRect frame : {NSMakeRect(kNaN, 0, 10, 10), NSMakeRect(0, 0, kInf, 10), NSMakeRect(0, 0, 10, -kInf)}) {
        id v = nil;
        EXPECT_EQ(RaisedName([&] { v = View(frame); }), "");
        ASSERT_NE(v, nil);
        EXPECT_EQ(TKVLiveObjectCount("NSView"), views + 1);
        Msg(v, "release");
        EXPECT_EQ(TKVLiveObjectCount("NSView"), views);
    }
}

// A zero factor leaves its axis as it was; the other axis scales.
TEST_F(UnrefusedArgumentsTest, ZeroScaleLeavesItsAxis) {
    const struct {
        NSSize unit;
        NSRect bounds;
    } cases[] = {
        {NSMakeSize(0, 2), NSMakeRect(0, 0, 100, 25)},
        {NSMakeSize(4, 0), NSMakeRect(0, 0, 25, 50)},
        {NSMakeSize(0, 0), NSMakeRect(0, 0, 100, 50)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.unit.width);
        id v = View(NSMakeRect(0, 0, 100, 50));
        EXPECT_EQ(RaisedName([&] { Msg(v, "scaleUnitSquareToSize:", c.unit); }), "");
        EXPECT_EQ(Msg<NSRect>(v, "bounds"), c.bounds);
        Msg(v, "release");
    }
}

// The image keeps the size it was given; drawing into one without pixels is what fails.
TEST_F(UnrefusedArgumentsTest, ImageOfAnySizeIsMadeAndFailsOnlyWhenFocused) {
    const NSSize sizes[] = {NSMakeSize(-5, 10), NSMakeSize(10, -1), NSMakeSize(1e9f, 1e9f), NSMakeSize(40000, 1),
                            NSMakeSize(kNaN, 3), NSMakeSize(kInf, kInf)};
    for (NSSize size : sizes) {
        SCOPED_TRACE(size.width);
        id image = nil;
        EXPECT_EQ(RaisedName([&] { image = New("NSImage", "initWithSize:", size); }), "");
        ASSERT_NE(image, nil);
        NSSize answered = Msg<NSSize>(image, "size");
        EXPECT_TRUE(answered == size || (IsNaN(answered.width) && IsNaN(size.width)));
        EXPECT_EQ(RaisedName([&] { Msg(image, "lockFocus"); }), "NSImageCacheException");
        Msg(image, "setSize:", NSMakeSize(4, 4));
        EXPECT_EQ(RaisedName([&] { Msg(image, "lockFocus"); }), "") << "a usable size brings pixels";
        Msg(image, "unlockFocus");
        Msg(image, "release");
    }
}

// Views of two windowless hierarchies convert through the plane both outermost frames are given in.
TEST_F(UnrefusedArgumentsTest, ViewsOfTwoWindowlessHierarchiesConvertThroughTheirOutermostFrames) {
    id a = View(NSMakeRect(100, 200, 300, 300));
    id inA = View(NSMakeRect(10, 20, 50, 50));
    Msg(a, "addSubview:", inA);
    id b = View(NSMakeRect(-5, 7, 100, 100));
    Msg(b, "setBoundsSize:", NSMakeSize(50, 50));  // two units a point

    // (1, 1) in inA is (111, 221) in the plane, (116, 214) from b's origin, (58, 107) in b.
    EXPECT_EQ(RaisedName([&] { Msg<NSPoint>(inA, "convertPoint:toView:", NSMakePoint(1, 1), b); }), "");
    EXPECT_EQ(Msg<NSPoint>(inA, "convertPoint:toView:", NSMakePoint(1, 1), b), NSMakePoint(58, 107));
    EXPECT_EQ(Msg<NSPoint>(b, "convertPoint:fromView:", NSMakePoint(1, 1), inA), NSMakePoint(58, 107));
    EXPECT_EQ(Msg<NSPoint>(b, "convertPoint:toView:", NSMakePoint(58, 107), inA), NSMakePoint(1, 1));
    EXPECT_EQ(Msg<NSSize>(inA, "convertSize:toView:", NSMakeSize(4, 6), b), NSMakeSize(2, 3));
    EXPECT_EQ(Msg<NSRect>(inA, "convertRect:toView:", NSMakeRect(1, 1, 4, 6), b), NSMakeRect(58, 107, 2, 3));
    EXPECT_EQ(Msg<NSRect>(b, "convertRect:fromView:", NSMakeRect(1, 1, 4, 6), inA), NSMakeRect(58, 107, 2, 3));
    for (id v : {inA, a, b}) Msg(v, "release");
}

// addSubview: with nil, the receiver or an ancestor changes nothing.
TEST_F(UnrefusedArgumentsTest, AddSubviewThatWouldMakeALoopOrAddNothingIsIgnored) {
    id root = View(NSMakeRect(0, 0, 100, 100));
    id middle = View(NSMakeRect(0, 0, 50, 50));
    id leaf = View(NSMakeRect(0, 0, 10, 10));
    Msg(root, "addSubview:", middle);
    Msg(middle, "addSubview:", leaf);
    struct Case {
        const char *what;
        id receiver;
        id subview;
    } cases[] = {
        {"nil", leaf, nil},
        {"the receiver", middle, middle},
        {"its superview", leaf, middle},
        {"its outermost ancestor", leaf, root},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RaisedName([&] { Msg(c.receiver, "addSubview:", c.subview); }), "");
        EXPECT_EQ(RaisedName([&] {
                      Msg(c.receiver, "addSubview:positioned:relativeTo:", c.subview, (NSWindowOrderingMode)NSWindowAbove,
                          (id)nil);
                  }),
                  "");
        EXPECT_EQ(Msg<id>(middle, "superview"), root);
        EXPECT_EQ(Msg<id>(leaf, "superview"), middle);
        EXPECT_EQ(Msg<id>(root, "superview"), nil);
        EXPECT_EQ(Msg<NSUInteger>(Msg<id>(leaf, "subviews"), "count"), 0u);
        EXPECT_EQ(Msg<NSUInteger>(Msg<id>(middle, "subviews"), "count"), 1u);
        EXPECT_EQ(Msg<NSUInteger>(Msg<id>(root, "subviews"), "count"), 1u);
    }
    for (id v : {leaf, middle, root}) Msg(v, "release");
}

// Any object becomes the next responder; the chain's messages then go to it as they are.
TEST_F(UnrefusedArgumentsTest, AnyObjectIsTakenAsTheNextResponder) {
    id view = View(NSMakeRect(0, 0, 10, 10));
    id color = Msg<id>("NSColor", "whiteColor");
    EXPECT_EQ(RaisedName([&] { Msg(view, "setNextResponder:", color); }), "");
    EXPECT_EQ(Msg<id>(view, "nextResponder"), color);
    EXPECT_EQ(RaisedName([&] { Msg(view, "mouseDown:", (id)nil); }), "NSInvalidArgumentException")
        << "the colour does not answer mouseDown:";
    Msg(view, "setNextResponder:", (id)nil);
    Msg(view, "release");
}

}  // namespace
