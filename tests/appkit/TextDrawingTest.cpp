// The text view drawn into an image: its text shows as dark pixels in its top line, the
// selection as its highlight, the insertion point only while it is first responder; upright
// whichever way the image's user space grows.
#include "TextViewSupport.h"

#include <cairo.h>

namespace {

struct Counts {
    long dark = 0;  // text and insertion point
    long highlight = 0;  // the selection's light blue
    long topHalfDark = 0;
};

bool Dark(unsigned long p) { return ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60 && (p >> 24) > 0xC0; }
bool Highlight(unsigned long p) {
    unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return b > 0xF0 && r > 0xA0 && r < 0xC0 && g > 0xC8 && g < 0xE0;
}

class TextDrawingTest : public TextViewTest {
public:
    // Draws the view alone into a new image of its size, as a renderer does, and counts.
    Counts Render(BOOL flippedImage) {
        NSRect bounds = Msg<NSRect>(view, "bounds");
        id image = New("NSImage", "initWithSize:", bounds.size);
        Msg(image, "setFlipped:", flippedImage);
        Msg(image, "lockFocus");
        Msg(view, "drawRect:", bounds);
        Msg(image, "unlockFocus");
        Counts c;
        const long w = long(bounds.size.width), h = long(bounds.size.height);
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                unsigned long p = TKVImagePixel(image, x, y);
                if (Dark(p)) ++c.dark, c.topHalfDark += y >= h / 2;
                if (Highlight(p)) ++c.highlight;
            }
        EXPECT_EQ(TKVImagePixel(image, w - 1, 0), 0xFFFFFFFFUL) << "the white background";
        Msg(image, "release");
        return c;
    }
};

TEST_F(TextDrawingTest, TextSelectionAndInsertionPointShow) {
    for (BOOL flipped : {NO, YES}) {
        SCOPED_TRACE(flipped ? "image flipped" : "image not flipped");
        Set("", NSMakeRange(0, 0));
        Counts empty = Render(flipped);
        EXPECT_GT(empty.dark, 0) << "the insertion point";
        EXPECT_LT(empty.dark, 30) << "a line, no more";
        Msg<BOOL>(window, "makeFirstResponder:", (id)nil);
        EXPECT_EQ(Render(flipped).dark, 0) << "no insertion point outside the first responder";

        Set("Hello", NSMakeRange(5, 0));
        Counts text = Render(flipped);
        EXPECT_GT(text.dark, 20) << "the glyphs";
        EXPECT_EQ(text.topHalfDark, text.dark) << "the line sits at the top, whichever way y grows";
        EXPECT_EQ(text.highlight, 0);

        Msg(view, "selectAll:", view);
        Counts selected = Render(flipped);
        EXPECT_GT(selected.highlight, 50) << "the selection's background";
        EXPECT_GT(selected.dark, 20);
        Msg<BOOL>(window, "makeFirstResponder:", view);
    }
}

// Two lines of text: the second one is drawn below the first.
TEST_F(TextDrawingTest, LinesGoDownTheView) {
    Msg(view, "setFrameSize:", NSMakeSize(200, 30));
    Msg<BOOL>(window, "makeFirstResponder:", (id)nil);
    Set("Hello", NSMakeRange(0, 0));
    long oneLine = Render(NO).dark;
    Set("Hello\nWorld", NSMakeRange(0, 0));
    Counts two = Render(NO);
    EXPECT_GT(two.dark, oneLine + 20);
    EXPECT_GT(two.topHalfDark, 0);
    EXPECT_LT(two.topHalfDark, two.dark) << "something below the middle: the second line";
}

}  // namespace
