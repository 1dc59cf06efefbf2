// NSImage pixels and PNG output, NSColor, NSColorSpace, NSScreen, and the notification names.
#include "AppKitTestSupport.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace {

class GraphicsTest : public AppKitTest {};

uint32_t BigEndian32(const unsigned char *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

TEST_F(GraphicsTest, ImageHasPixelsOfItsSizeAndWritesThemAsPNG) {
    Owned image(New("NSImage", "initWithSize:", NSMakeSize(200, 100.5f)));
    EXPECT_EQ(Msg<NSSize>(image, "size"), NSMakeSize(200, 100.5f));
    const std::string path = ::testing::TempDir() + "tkv_appkit_image.png";
    ASSERT_EQ(TKVImageWritePNG(image, path.c_str()), YES);
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG");
    EXPECT_EQ(BigEndian32(&bytes[16]), 200u) << "width";
    EXPECT_EQ(BigEndian32(&bytes[20]), 101u) << "height, rounded up to whole pixels";
    std::remove(path.c_str());

    EXPECT_EQ(Msg<BOOL>(image, "isFlipped"), NO);
    Msg(image, "setFlipped:", (BOOL)YES);
    EXPECT_EQ(Msg<BOOL>(image, "isFlipped"), YES);
    Msg(image, "lockFocus");
    Msg(image, "unlockFocus");
    EXPECT_EQ(RaisedName([&] { Msg(image, "unlockFocus"); }), "NSInternalInconsistencyException");
    EXPECT_EQ(TKVImageWritePNG(image, "/nonexistent-folder/x.png"), NO);
    image.Release();

    Owned empty(New("NSImage", "initWithSize:", NSMakeSize(0, 0)));
    EXPECT_EQ(TKVImageWritePNG(empty, path.c_str()), NO) << "no pixels to write";
    empty.Release();
    EXPECT_EQ(TKVImageWritePNG(Msg<id>("NSScreen", "mainScreen"), path.c_str()), NO) << "not an image";
    id negative = New("NSImage", "initWithSize:", NSMakeSize(-1, 5));
    EXPECT_EQ(Msg<NSSize>(negative, "size"), NSMakeSize(-1, 5)) << "any size is taken";
    EXPECT_EQ(RaisedName([&] { Msg(negative, "lockFocus"); }), "NSImageCacheException");
    Msg(negative, "release");
}

TEST_F(GraphicsTest, ColorComponentsAreClampedToTheUnitRange) {
    struct Case {
        CGFloat in[4];
        CGFloat out[4];
    };
    const Case cases[] = {
        {{0.25f, 0.5f, 0.75f, 1}, {0.25f, 0.5f, 0.75f, 1}},
        {{-1, 2, 0.5f, 1.5f}, {0, 1, 0.5f, 1}},
    };
    for (const Case &c : cases) {
        id color = Msg<id>("NSColor", "colorWithCalibratedRed:green:blue:alpha:", c.in[0], c.in[1], c.in[2], c.in[3]);
        CGFloat r = -1, g = -1, b = -1, a = -1;
        Msg(color, "getRed:green:blue:alpha:", &r, &g, &b, &a);
        EXPECT_EQ(r, c.out[0]);
        EXPECT_EQ(g, c.out[1]);
        EXPECT_EQ(b, c.out[2]);
        EXPECT_EQ(a, c.out[3]);
        EXPECT_EQ(Msg<CGFloat>(color, "blueComponent"), c.out[2]);
    }
    id white = Msg<id>("NSColor", "whiteColor");
    EXPECT_EQ(white, Msg<id>("NSColor", "whiteColor")) << "shared";
    EXPECT_EQ(Msg<CGFloat>(white, "redComponent"), 1.0f);
    EXPECT_EQ(Msg<CGFloat>(Msg<id>("NSColor", "blackColor"), "greenComponent"), 0.0f);
}

TEST_F(GraphicsTest, ScreenAndColorSpaces) {
    id screen = Msg<id>("NSScreen", "mainScreen");
    EXPECT_EQ(Msg<NSRect>(screen, "frame"), NSMakeRect(0, 0, 1440, 900));
    NSRect visible = Msg<NSRect>(screen, "visibleFrame");
    EXPECT_EQ(visible.origin.y + visible.size.height, 900 - 22) << "below the menu bar";
    id screens = Msg<id>("NSScreen", "screens");
    ASSERT_EQ(Msg<NSUInteger>(screens, "count"), 1u);
    EXPECT_EQ(Msg<id>(screens, "objectAtIndex:", (NSUInteger)0), screen);
    EXPECT_EQ(Msg<id>("NSScreen", "deepestScreen"), screen);

    id generic = Msg<id>("NSColorSpace", "genericRGBColorSpace");
    EXPECT_EQ(generic, Msg<id>("NSColorSpace", "genericRGBColorSpace"));
    EXPECT_EQ(Text(Msg<id>(generic, "localizedName")), "Generic RGB");
    EXPECT_EQ(Text(Msg<id>(Msg<id>("NSColorSpace", "deviceRGBColorSpace"), "localizedName")), "Device RGB");
}

TEST_F(GraphicsTest, NotificationNamesAreTheirOwnNames) {
    const std::pair<const id *, const char *> names[] = {
#define TKV_NAME(n) {&n, #n},
        TKV_NAME(NSViewFrameDidChangeNotification) TKV_NAME(NSViewFocusDidChangeNotification)
        TKV_NAME(NSViewBoundsDidChangeNotification) TKV_NAME(NSViewGlobalFrameDidChangeNotification)
        TKV_NAME(NSViewDidUpdateTrackingAreasNotification)
        TKV_WINDOW_NOTIFICATION_NAMES(TKV_NAME)
        TKV_NAME(NSWindowWillStartLiveResizeNotification) TKV_NAME(NSWindowDidEndLiveResizeNotification)
#undef TKV_NAME
    };
    for (const auto &[variable, name] : names) {
        ASSERT_NE(variable, nullptr) << name << " is missing from the full platform";
        EXPECT_EQ(Text(*variable), name);
    }
}

}  // namespace
