// Views as PDF and EPS documents: what the documents are made of, how each view of the tree is
// placed on the page, and what a failing or unbalanced drawing leaves behind. cairo cannot read
// documents back, so pages are checked through where each view's drawing lands on them.
#include "AppKitTestSupport.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Each drawRect: as it happened: the view, the rectangle it was asked to draw, and where the
// corners of its bounds land in device space (the page grows downwards from its top).
struct Drawn {
    id view;
    NSRect rect;
    double originX, originY;  // the bounds origin
    double farX, farY;  // the corner opposite the origin
};
std::vector<Drawn> gDrawn;
// What the next drawRect: does besides recording itself.
enum class Misdeed { None, Raise, SaveWithoutRestore };
Misdeed gMisdeed = Misdeed::None;

void RecordingDrawRect(objc_object *self, SEL, NSRect rect) {
    auto *cr = static_cast<cairo_t *>(Msg<void *>(Msg<id>("NSGraphicsContext", "currentContext"), "graphicsPort"));
    NSRect bounds = Msg<NSRect>(self, "bounds");
    double ox = bounds.origin.x, oy = bounds.origin.y;
    double fx = bounds.origin.x + bounds.size.width, fy = bounds.origin.y + bounds.size.height;
    cairo_user_to_device(cr, &ox, &oy);
    cairo_user_to_device(cr, &fx, &fy);
    gDrawn.push_back({self, rect, ox, oy, fx, fy});
    Msg(Msg<id>("NSColor", "colorWithCalibratedRed:green:blue:alpha:", 0.0f, 0.5f, 1.0f, 1.0f), "set");
    NSRectFill(rect);
    Misdeed misdeed = gMisdeed;
    gMisdeed = Misdeed::None;
    if (misdeed == Misdeed::SaveWithoutRestore) Msg("NSGraphicsContext", "saveGraphicsState");
    if (misdeed == Misdeed::Raise)
        throw Msg<id>("NSException", "exceptionWithName:reason:userInfo:", Str("TKVTestException"),
                      Str("drawing failed"), (id)nil);
}

BOOL Yes(objc_object *, SEL) { return YES; }

Class ViewClass(bool flipped) {
    static Class plain = nullptr, upsideDown = nullptr;
    Class &cls = flipped ? upsideDown : plain;
    if (!cls) {
        cls = objc_allocateClassPair(objc_getClass("NSView"), flipped ? "TKVTestFlippedDocView" : "TKVTestDocView", 0);
        objc::AddMethod(cls, "drawRect:", &RecordingDrawRect);
        if (flipped) objc::AddMethod(cls, "isFlipped", &Yes);
        objc_registerClassPair(cls);
    }
    return cls;
}
id NewView(NSRect frame, bool flipped = false) {
    return Msg<id>(Msg<id>(ViewClass(flipped), "alloc"), "initWithFrame:", frame);
}

std::string Bytes(id data) {
    const char *bytes = static_cast<const char *>(Msg<const void *>(data, "bytes"));
    return bytes ? std::string(bytes, Msg<NSUInteger>(data, "length")) : std::string();
}

class ViewDocumentTest : public AppKitTest {
protected:
    void SetUp() override {
        AppKitTest::SetUp();
        gDrawn.clear();
        gMisdeed = Misdeed::None;
    }
    static id Current() { return Msg<id>("NSGraphicsContext", "currentContext"); }
};

TEST_F(ViewDocumentTest, DocumentsAreWholePdfAndEpsFilesOfTheRectanglesSize) {
    Owned view(NewView(NSMakeRect(0, 0, 120, 80)));
    std::string pdf = Bytes(Msg<id>(view, "dataWithPDFInsideRect:", NSMakeRect(10, 10, 100, 50)));
    EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
    EXPECT_NE(pdf.find('\0'), std::string::npos) << "compressed page content has NUL bytes";
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 100 50 ]"), std::string::npos);
    EXPECT_NE(pdf.rfind("%%EOF"), std::string::npos);

    std::string eps = Bytes(Msg<id>(view, "dataWithEPSInsideRect:", NSMakeRect(10, 10, 100.5f, 50)));
    EXPECT_EQ(eps.compare(0, 23, "%!PS-Adobe-3.0 EPSF-3.0"), 0);
    EXPECT_NE(eps.find("%%BoundingBox: 0 0 101 50\n"), std::string::npos)
        << "the whole rectangle, not just what was drawn";
    EXPECT_NE(eps.find("%%EOF"), std::string::npos);
    EXPECT_EQ(gDrawn.size(), 2u);
}

// An empty rectangle has no page: the data is empty, so a caller can tell "nothing" apart.
TEST_F(ViewDocumentTest, AnEmptyRectangleGivesEmptyDataAndDrawsNothing) {
    Owned view(NewView(NSMakeRect(0, 0, 50, 50)));
    const NSRect empty[] = {NSZeroRect, NSMakeRect(5, 5, 0, 10), NSMakeRect(5, 5, 10, 0), NSMakeRect(0, 0, -10, 10)};
    for (NSRect rect : empty)
        for (const char *selector : {"dataWithPDFInsideRect:", "dataWithEPSInsideRect:"}) {
            SCOPED_TRACE(testing::Message() << selector << " " << rect);
            id data = Msg<id>(view, selector, rect);
            ASSERT_NE(data, nil);
            EXPECT_EQ(Msg<NSUInteger>(data, "length"), 0u);
        }
    EXPECT_TRUE(gDrawn.empty());
    EXPECT_EQ(RaisedName([&] { Msg<id>(view, "dataWithPDFInsideRect:", NSMakeRect(0, 0, NAN, 10)); }),
              "NSInvalidArgumentException");
}

// Each view lands where the view's own conversions say its bounds are: translated, scaled by a
// bounds size that differs from the frame's, rotated, and a flipped top view's page growing
// downwards.
TEST_F(ViewDocumentTest, EachViewIsDrawnWhereItsConversionsPlaceIt) {
    Owned root(NewView(NSMakeRect(0, 0, 100, 50)));
    Owned scaled(NewView(NSMakeRect(10, 20, 40, 20)));
    Msg(scaled, "setBoundsSize:", NSMakeSize(20, 10));  // twice as large on the page
    Owned rotated(NewView(NSMakeRect(60, 5, 20, 10)));
    Msg(rotated, "setFrameRotation:", 90.0f);
    Msg(root, "addSubview:", scaled);
    Msg(root, "addSubview:", rotated);
    Msg<id>(root, "dataWithPDFInsideRect:", NSMakeRect(0, 0, 100, 50));
    ASSERT_EQ(gDrawn.size(), 3u);
    for (size_t i : {1u, 2u}) {
        const Drawn &sub = gDrawn[i];
        SCOPED_TRACE(testing::Message() << "subview " << i);
        NSRect bounds = Msg<NSRect>(sub.view, "bounds");
        NSPoint origin = Msg<NSPoint>(sub.view, "convertPoint:toView:", bounds.origin, root);
        NSPoint far = Msg<NSPoint>(sub.view, "convertPoint:toView:",
                                   NSMakePoint(bounds.origin.x + bounds.size.width, bounds.origin.y + bounds.size.height),
                                   root);
        EXPECT_NEAR(sub.originX, origin.x, 1e-4);
        EXPECT_NEAR(sub.originY, 50 - origin.y, 1e-4);
        EXPECT_NEAR(sub.farX, far.x, 1e-4);
        EXPECT_NEAR(sub.farY, 50 - far.y, 1e-4);
        EXPECT_EQ(sub.rect, bounds) << "asked for its whole bounds";
    }
    EXPECT_DOUBLE_EQ(gDrawn[1].farX - gDrawn[1].originX, 40) << "the frame's width on the page";
    EXPECT_NEAR(gDrawn[2].farX - gDrawn[2].originX, -10, 1e-4) << "turned a quarter to the left";
    EXPECT_NEAR(gDrawn[2].originY - gDrawn[2].farY, 20, 1e-4);

    gDrawn.clear();
    Owned flipped(NewView(NSMakeRect(0, 0, 100, 50), true));
    Msg<id>(flipped, "dataWithPDFInsideRect:", NSMakeRect(0, 0, 100, 50));
    ASSERT_EQ(gDrawn.size(), 1u);
    EXPECT_DOUBLE_EQ(gDrawn[0].originY, 0) << "a flipped view's origin is the page's top";
    EXPECT_DOUBLE_EQ(gDrawn[0].farY, 50);
}

// Only the part of the rectangle inside each view is asked for; views outside it, and hidden
// views with everything inside them, are not drawn.
TEST_F(ViewDocumentTest, ViewsDrawOnlyThePartOfTheRectangleInsideThem) {
    Owned root(NewView(NSMakeRect(0, 0, 100, 100)));
    Owned inside(NewView(NSMakeRect(10, 10, 30, 30)));
    Owned outside(NewView(NSMakeRect(70, 70, 20, 20)));
    Owned hidden(NewView(NSMakeRect(10, 10, 30, 30)));
    Owned underHidden(NewView(NSMakeRect(0, 0, 10, 10)));
    Msg(root, "addSubview:", inside);
    Msg(root, "addSubview:", outside);
    Msg(root, "addSubview:", hidden);
    Msg(hidden, "addSubview:", underHidden);
    Msg(hidden, "setHidden:", (BOOL)YES);
    Msg<id>(root, "dataWithEPSInsideRect:", NSMakeRect(0, 0, 50, 50));
    ASSERT_EQ(gDrawn.size(), 2u);
    EXPECT_EQ(gDrawn[0].view, root);
    EXPECT_EQ(gDrawn[0].rect, NSMakeRect(0, 0, 50, 50));
    EXPECT_EQ(gDrawn[1].view, inside);
    EXPECT_EQ(gDrawn[1].rect, NSMakeRect(0, 0, 30, 30));
}

// A window's documents take the rectangle in the window's base coordinates.
TEST_F(ViewDocumentTest, AWindowsDocumentShowsItsContentView) {
    Owned w(NewWindow(NSMakeRect(0, 0, 60, 40)));
    Owned content(NewView(NSMakeRect(0, 0, 1, 1)));
    Msg(w, "setContentView:", content);
    content.Release();
    Msg(content, "setBoundsOrigin:", NSMakePoint(100, 100));
    std::string pdf = Bytes(Msg<id>(w, "dataWithPDFInsideRect:", NSMakeRect(0, 0, 60, 40)));
    EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
    ASSERT_EQ(gDrawn.size(), 1u);
    EXPECT_EQ(gDrawn[0].rect, NSMakeRect(100, 100, 60, 40));
    EXPECT_DOUBLE_EQ(gDrawn[0].originX, 0);
    EXPECT_DOUBLE_EQ(gDrawn[0].originY, 40);
}

// A drawing that raises, or saves a graphics state it never restores, leaves no context current
// and no state saved; the unbalanced drawing is reported.
TEST_F(ViewDocumentTest, AFailedOrUnbalancedDrawingLeavesNothingBehind) {
    Owned view(NewView(NSMakeRect(0, 0, 20, 20)));
    Owned image(New("NSImage", "initWithSize:", NSMakeSize(2, 2)));
    for (bool focused : {false, true}) {
        SCOPED_TRACE(focused ? "inside an image's focus" : "without a focus");
        if (focused) Msg(image, "lockFocus");
        id before = Current();
        gMisdeed = Misdeed::Raise;
        EXPECT_EQ(RaisedName([&] { Msg<id>(view, "dataWithPDFInsideRect:", NSMakeRect(0, 0, 20, 20)); }),
                  "TKVTestException");
        EXPECT_EQ(Current(), before);
        gMisdeed = Misdeed::SaveWithoutRestore;
        EXPECT_EQ(RaisedName([&] { Msg<id>(view, "dataWithEPSInsideRect:", NSMakeRect(0, 0, 20, 20)); }),
                  "NSInternalInconsistencyException");
        EXPECT_EQ(Current(), before);
        EXPECT_EQ(RaisedName([] { Msg("NSGraphicsContext", "restoreGraphicsState"); }),
                  "NSInternalInconsistencyException")
            << "the state the drawing saved went with the document";
        if (focused) Msg(image, "unlockFocus");
    }
    EXPECT_EQ(TKVLiveObjectCount("NSGraphicsContext"), 0);
}

}  // namespace
