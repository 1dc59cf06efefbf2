// The current fill and stroke colours and the rectangle fills: what each colour message changes,
// how the graphics state keeps colours, and how each compositing operation meets the pixels
// already there. Pixels are cairo's premultiplied 0xAARRGGBB.
#include "AppKitTestSupport.h"

namespace {

class FillColorTest : public AppKitTest {
protected:
    static id Color(CGFloat r, CGFloat g, CGFloat b, CGFloat a = 1) {
        return Msg<id>("NSColor", "colorWithCalibratedRed:green:blue:alpha:", r, g, b, a);
    }
    void SetUp() override {
        AppKitTest::SetUp();
        image = New("NSImage", "initWithSize:", NSMakeSize(4, 4));
        Msg(image, "lockFocus");
    }
    void TearDown() override {
        Msg(image, "unlockFocus");
        Msg(image, "release");
        AppKitTest::TearDown();
    }
    unsigned long Pixel() const { return TKVImagePixel(image, 1, 1); }
    static void FillAll() { NSRectFill(NSMakeRect(0, 0, 4, 4)); }
    id image = nil;
};

TEST_F(FillColorTest, SetChangesFillAndStrokeSetStrokeLeavesTheFillAlone) {
    FillAll();
    EXPECT_EQ(Pixel(), 0xFF000000UL) << "a new context fills in black";
    Msg(Color(1, 0, 0), "set");
    FillAll();
    EXPECT_EQ(Pixel(), 0xFFFF0000UL);
    Msg(Color(0, 0, 1), "setStroke");
    FillAll();
    EXPECT_EQ(Pixel(), 0xFFFF0000UL) << "the stroke colour is not the fill colour";
    Msg(Color(0, 1, 0), "setFill");
    FillAll();
    EXPECT_EQ(Pixel(), 0xFF00FF00UL);
}

TEST_F(FillColorTest, TheGraphicsStateKeepsTheFillColour) {
    Msg(Color(1, 0, 0), "set");
    Msg("NSGraphicsContext", "saveGraphicsState");
    Msg(Color(0, 0, 1), "set");
    Msg("NSGraphicsContext", "restoreGraphicsState");
    FillAll();
    EXPECT_EQ(Pixel(), 0xFFFF0000UL);

    id context = Msg<id>("NSGraphicsContext", "currentContext");
    Msg(context, "saveGraphicsState");
    Msg(Color(0, 0, 1), "setFill");
    Msg(context, "restoreGraphicsState");
    FillAll();
    EXPECT_EQ(Pixel(), 0xFFFF0000UL) << "the context's own save and restore keep it as well";
    EXPECT_EQ(RaisedName([&] { Msg(context, "restoreGraphicsState"); }), "NSInternalInconsistencyException")
        << "a restore without a save would leave the context unable to draw";
    FillAll();
    EXPECT_EQ(Pixel(), 0xFFFF0000UL) << "and the context still draws";
}

// Half-transparent blue over opaque red, operation by operation.
TEST_F(FillColorTest, EachCompositingOperationMeetsThePixelsAlreadyThere) {
    struct Case {
        NSCompositingOperation op;
        unsigned long expected;
    };
    const Case cases[] = {
        {NSCompositeCopy, 0x80000080UL},  // the colour replaces the pixel
        {NSCompositeSourceOver, 0xFF7F0080UL},  // blended over it
        {NSCompositeClear, 0x00000000UL},
        {NSCompositeDestinationOver, 0xFFFF0000UL},
        {NSCompositeHighlight, 0xFF7F0080UL},  // drawn as source-over
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "operation " << c.op);
        Msg(Color(1, 0, 0), "set");
        FillAll();
        Msg(Color(0, 0, 1, 0.5f), "set");
        NSRectFillUsingOperation(NSMakeRect(0, 0, 4, 4), c.op);
        EXPECT_EQ(Pixel(), c.expected);
    }
    Msg(Color(1, 0, 0), "set");
    FillAll();
    Msg(Color(0, 0, 1, 0.5f), "set");
    FillAll();
    EXPECT_EQ(Pixel(), 0x80000080UL) << "NSRectFill copies";

    for (NSCompositingOperation op : {NSCompositingOperation{NSCompositePlusDarker}, NSCompositingOperation{99}})
        EXPECT_EQ(RaisedName([&] { NSRectFillUsingOperation(NSMakeRect(0, 0, 1, 1), op); }),
                  "NSInvalidArgumentException")
            << op;
}

TEST_F(FillColorTest, WithoutACurrentContextColoursAndFillsDoNothing) {
    id saved = Msg<id>("NSGraphicsContext", "currentContext");
    Msg("NSGraphicsContext", "setCurrentContext:", (id)nil);
    Msg(Color(1, 0, 0), "set");
    FillAll();
    NSRectClip(NSMakeRect(0, 0, 1, 1));
    Msg("NSGraphicsContext", "setCurrentContext:", saved);
    EXPECT_EQ(Pixel(), 0u);
    FillAll();
    EXPECT_EQ(Pixel(), 0xFF000000UL) << "the colour set without a context did not reach this one";
}

}  // namespace
