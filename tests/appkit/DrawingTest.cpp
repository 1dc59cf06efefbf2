// Drawing: an image's focus is a cairo context over its pixels in the kit's coordinates, the
// graphics state stack, the rectangle functions, and views rendered as PDF and EPS documents.
#include "AppKitTestSupport.h"

#include <cairo.h>

#include <vector>

namespace {

constexpr unsigned long kRed = 0xFFFF0000UL;

class DrawingTest : public AppKitTest {
protected:
    static id Red() { return Msg<id>("NSColor", "colorWithCalibratedRed:green:blue:alpha:", 1.0f, 0.0f, 0.0f, 1.0f); }
    static id Current() { return Msg<id>("NSGraphicsContext", "currentContext"); }
    static CGContextRef Port() { return static_cast<CGContextRef>(Msg<void *>(Current(), "graphicsPort")); }
};

TEST_F(DrawingTest, FocusedImageDrawsInPointsWithYUpUnlessFlipped) {
    for (BOOL flipped : {NO, YES}) {
        SCOPED_TRACE(flipped ? "flipped" : "unflipped");
        Owned image(New("NSImage", "initWithSize:", NSMakeSize(20, 10)));
        Msg(image, "setFlipped:", flipped);
        EXPECT_EQ(Current(), nil);
        Msg(image, "lockFocus");
        ASSERT_NE(Current(), nil);
        EXPECT_NE(Port(), nullptr);
        EXPECT_EQ(Msg<BOOL>(Current(), "isFlipped"), flipped);
        Msg(Red(), "set");
        NSRectFill(NSMakeRect(0, 0, 5, 2));
        Msg(image, "unlockFocus");
        EXPECT_EQ(Current(), nil) << "the previous context is current again";
        const long bottom = 0, top = 9;
        EXPECT_EQ(TKVImagePixel(image, 0, flipped ? top : bottom), kRed);
        EXPECT_EQ(TKVImagePixel(image, 0, flipped ? bottom : top), 0u);
        EXPECT_EQ(TKVImagePixel(image, 5, flipped ? top : bottom), 0u) << "the rectangle ends at x = 5";
    }
}

TEST_F(DrawingTest, GraphicsStateStackKeepsClipAndTransformation) {
    Owned image(New("NSImage", "initWithSize:", NSMakeSize(10, 10)));
    Msg(image, "lockFocus");
    Msg(Red(), "set");
    Msg("NSGraphicsContext", "saveGraphicsState");
    NSRectClip(NSMakeRect(0, 0, 2, 2));
    CGContextTranslateCTM(Port(), 1, 1);
    NSRectFill(NSMakeRect(0, 0, 10, 10));
    EXPECT_EQ(TKVImagePixel(image, 1, 1), kRed) << "inside both the clip and the moved rectangle";
    EXPECT_EQ(TKVImagePixel(image, 0, 0), 0u) << "the rectangle was moved by (1, 1)";
    EXPECT_EQ(TKVImagePixel(image, 3, 3), 0u) << "outside the clip";
    Msg("NSGraphicsContext", "restoreGraphicsState");
    NSRectFill(NSMakeRect(0, 0, 1, 1));
    EXPECT_EQ(TKVImagePixel(image, 0, 0), kRed) << "clip and translation are gone";
    Msg(image, "unlockFocus");
    EXPECT_EQ(RaisedName([] { Msg("NSGraphicsContext", "restoreGraphicsState"); }),
              "NSInternalInconsistencyException");
}

TEST_F(DrawingTest, FocusIsAStack) {
    Owned outer(New("NSImage", "initWithSize:", NSMakeSize(4, 4)));
    Owned inner(New("NSImage", "initWithSize:", NSMakeSize(4, 4)));
    Msg(outer, "lockFocus");
    id outerContext = Current();
    Msg(inner, "lockFocus");
    EXPECT_NE(Current(), outerContext);
    EXPECT_EQ(RaisedName([&] { Msg(outer, "unlockFocus"); }), "NSInternalInconsistencyException")
        << "only the image on top of the focus stack can give it up";
    Msg(inner, "unlockFocus");
    EXPECT_EQ(Current(), outerContext);
    Msg(outer, "unlockFocus");
}

// A view class that records each drawRect: with where its user-space origin lands.
struct Painting {
    id view;
    NSRect rect;
    double deviceX, deviceY;
};
std::vector<Painting> paintings;

void PaintingDrawRect(objc_object *self, SEL, NSRect rect) {
    auto *cr = static_cast<cairo_t *>(
        Msg<void *>(Msg<id>("NSGraphicsContext", "currentContext"), "graphicsPort"));
    double x = 0, y = 0;
    cairo_user_to_device(cr, &x, &y);
    paintings.push_back({self, rect, x, y});
    cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_fill(cr);
}

id NewPaintingView(NSRect frame) {
    static Class cls = [] {
        Class c = objc_allocateClassPair(objc_getClass("NSView"), "TKVTestPaintingView", 0);
        objc::AddMethod(c, "drawRect:", &PaintingDrawRect);
        objc_registerClassPair(c);
        return c;
    }();
    return Msg<id>(Msg<id>(cls, "alloc"), "initWithFrame:", frame);
}

std::string Bytes(id data) {
    return std::string(static_cast<const char *>(Msg<const void *>(data, "bytes")), Msg<NSUInteger>(data, "length"));
}

TEST_F(DrawingTest, DocumentsDrawTheViewThenItsVisibleSubviewsEachInItsOwnCoordinates) {
    paintings.clear();
    Owned root(NewPaintingView(NSMakeRect(0, 0, 100, 50)));
    Owned child(NewPaintingView(NSMakeRect(10, 20, 30, 20)));
    Owned grandchild(NewPaintingView(NSMakeRect(5, 5, 4, 4)));
    Owned hidden(NewPaintingView(NSMakeRect(0, 0, 10, 10)));
    Msg(root, "addSubview:", child);
    Msg(child, "addSubview:", grandchild);
    Msg(root, "addSubview:", hidden);
    Msg(hidden, "setHidden:", (BOOL)YES);

    id pdf = Msg<id>(root, "dataWithPDFInsideRect:", NSMakeRect(0, 0, 100, 50));
    EXPECT_EQ(Bytes(pdf).substr(0, 5), "%PDF-");
    ASSERT_EQ(paintings.size(), 3u) << "the hidden subview is not drawn";
    EXPECT_EQ(paintings[0].view, root);
    EXPECT_EQ(paintings[1].view, child);
    EXPECT_EQ(paintings[2].view, grandchild);
    EXPECT_EQ(paintings[1].rect, NSMakeRect(0, 0, 30, 20)) << "each view draws its own bounds";
    // Page space is y-down from the top of the 50-point page.
    EXPECT_DOUBLE_EQ(paintings[1].deviceX, 10);
    EXPECT_DOUBLE_EQ(paintings[1].deviceY, 50 - 20);
    EXPECT_DOUBLE_EQ(paintings[2].deviceX, 15) << "origins add up through the hierarchy";
    EXPECT_DOUBLE_EQ(paintings[2].deviceY, 50 - 25);

    paintings.clear();
    std::string eps = Bytes(Msg<id>(child, "dataWithEPSInsideRect:", NSMakeRect(0, 0, 30, 20)));
    EXPECT_EQ(eps.substr(0, 10), "%!PS-Adobe");
    EXPECT_NE(eps.find("EPSF"), std::string::npos);
    EXPECT_EQ(paintings.size(), 2u) << "the view and its subview";
    EXPECT_EQ(Msg<id>("NSGraphicsContext", "currentContext"), nil) << "rendering leaves no context current";

}

TEST_F(DrawingTest, WindowDocumentsShowTheContentView) {
    paintings.clear();
    Owned w(NewWindow(NSMakeRect(0, 0, 60, 40)));
    Owned content(NewPaintingView(NSMakeRect(0, 0, 1, 1)));
    Msg(w, "setContentView:", content);
    content.Release();
    std::string pdf = Bytes(Msg<id>(w, "dataWithPDFInsideRect:", NSMakeRect(0, 0, 60, 40)));
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    ASSERT_EQ(paintings.size(), 1u);
    EXPECT_EQ(paintings[0].view, content);
    EXPECT_EQ(paintings[0].rect, NSMakeRect(0, 0, 60, 40));
}

}  // namespace
