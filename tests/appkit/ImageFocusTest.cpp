// An image's focus and the graphics-state stack: what can take the focus, what giving it up
// undoes, and what a failed or unbalanced drawing leaves behind.
#include "AppKitTestSupport.h"

namespace {

class ImageFocusTest : public AppKitTest {
protected:
    static id Current() { return Msg<id>("NSGraphicsContext", "currentContext"); }
    static id NewImage(NSSize size) { return New("NSImage", "initWithSize:", size); }
};

TEST_F(ImageFocusTest, AnImageWithoutPixelsRefusesTheFocusAndLeavesNothingFocused) {
    const NSSize sizes[] = {{0, 0}, {10, 0}, {0, 10}};
    Owned outer(NewImage(NSMakeSize(4, 4)));
    for (NSSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size);
        for (bool insideAnotherFocus : {false, true}) {
            if (insideAnotherFocus) Msg(outer, "lockFocus");
            id before = Current();
            Owned image(NewImage(size));
            EXPECT_EQ(RaisedName([&] { Msg(image, "lockFocus"); }), "NSImageCacheException");
            EXPECT_EQ(Current(), before);
            EXPECT_EQ(RaisedName([&] { Msg(image, "unlockFocus"); }), "NSInternalInconsistencyException")
                << "the image never had the focus";
            if (insideAnotherFocus) Msg(outer, "unlockFocus");
            EXPECT_EQ(Current(), nil);
        }
    }
    // Less than a point still covers a pixel.
    Owned tiny(NewImage(NSMakeSize(0.25f, 0.25f)));
    Msg(tiny, "lockFocus");
    NSRectFill(NSMakeRect(-1, -1, 3, 3));
    Msg(tiny, "unlockFocus");
    EXPECT_EQ(TKVImagePixel(tiny, 0, 0), 0xFF000000UL) << "filled in the default black";
}

// The focus keeps its image: releasing it while focused neither frees it nor leaves the current
// context pointing at freed pixels.
TEST_F(ImageFocusTest, AnImageReleasedWhileFocusedLivesUntilItGivesUpTheFocus) {
    long before = TKVLiveObjectCount("NSImage");
    Owned image(NewImage(NSMakeSize(3, 3)));
    Msg(image, "lockFocus");
    EXPECT_EQ(TKVRetainCount(image), 2u);
    image.Release();
    EXPECT_EQ(TKVLiveObjectCount("NSImage"), before + 1);
    ASSERT_NE(Current(), nil);
    NSRectFill(NSMakeRect(0, 0, 3, 3));  // still draws into live pixels
    EXPECT_EQ(TKVImagePixel(image, 1, 1), 0xFF000000UL);
    Msg(image, "unlockFocus");
    EXPECT_EQ(Current(), nil);
    EXPECT_EQ(TKVLiveObjectCount("NSImage"), before);
    EXPECT_EQ(TKVLiveObjectCount("NSGraphicsContext"), 0);
}

// A drawing interrupted inside a saved state: giving up the focus first is refused loudly, yet
// the focus ends and the states saved inside it go, so nothing stays current. Restoring first
// and then unlocking is the clean order.
TEST_F(ImageFocusTest, GivingUpTheFocusWithStatesStillSavedInsideItRaisesAndCleansUp) {
    Owned image(NewImage(NSMakeSize(4, 4)));
    Msg(image, "lockFocus");
    Msg("NSGraphicsContext", "saveGraphicsState");
    Msg("NSGraphicsContext", "saveGraphicsState");
    EXPECT_EQ(RaisedName([&] { Msg(image, "unlockFocus"); }), "NSInternalInconsistencyException");
    EXPECT_EQ(Current(), nil);
    EXPECT_EQ(RaisedName([] { Msg("NSGraphicsContext", "restoreGraphicsState"); }),
              "NSInternalInconsistencyException")
        << "the states saved inside the focus went with it";
    EXPECT_EQ(TKVLiveObjectCount("NSGraphicsContext"), 0);

    Msg(image, "lockFocus");
    Msg("NSGraphicsContext", "saveGraphicsState");
    Msg("NSGraphicsContext", "restoreGraphicsState");
    Msg(image, "unlockFocus");
    EXPECT_EQ(Current(), nil);
}

TEST_F(ImageFocusTest, AStateSavedBeforeAFocusCannotBeRestoredWhileItLasts) {
    Owned outer(NewImage(NSMakeSize(4, 4)));
    Owned inner(NewImage(NSMakeSize(4, 4)));
    Msg(outer, "lockFocus");
    id outerContext = Current();
    Msg("NSGraphicsContext", "saveGraphicsState");
    Msg(inner, "lockFocus");
    id innerContext = Current();
    EXPECT_EQ(RaisedName([] { Msg("NSGraphicsContext", "restoreGraphicsState"); }),
              "NSInternalInconsistencyException");
    EXPECT_EQ(Current(), innerContext) << "the refused restore changed nothing";
    Msg(inner, "unlockFocus");
    EXPECT_EQ(Current(), outerContext);
    Msg("NSGraphicsContext", "restoreGraphicsState");
    EXPECT_EQ(Current(), outerContext);
    Msg(outer, "unlockFocus");
}

// Unlocking restores the context that was current before lockFocus, whatever was made current
// in between.
TEST_F(ImageFocusTest, UnlockingBringsBackTheContextCurrentBeforeTheFocus) {
    Owned first(NewImage(NSMakeSize(2, 2)));
    Owned second(NewImage(NSMakeSize(2, 2)));
    Msg(first, "lockFocus");
    id firstContext = Current();
    Msg(second, "lockFocus");
    Msg("NSGraphicsContext", "setCurrentContext:", (id)nil);
    Msg(second, "unlockFocus");
    EXPECT_EQ(Current(), firstContext);
    Msg(first, "unlockFocus");
    EXPECT_EQ(Current(), nil);
    second.Release();
    first.Release();
    EXPECT_EQ(RaisedName([] { Msg("NSGraphicsContext", "setCurrentContext:", Str("not a context")); }),
              "NSInvalidArgumentException");
}

}  // namespace
