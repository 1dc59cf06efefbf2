// NSImage (pixels in a cairo image surface), NSColor, NSColorSpace, NSScreen and NSMenu.
// The one screen is 1440 by 900 points at the origin, with a 22-point menu bar at the top.
#include "AppKitObjects.h"

#include <algorithm>
#include <cmath>

using appkit::Sel;

struct TKV_INTERNAL NSImageObject : objc_object {
    NSSize size{};
    cairo_surface_t *surface = nullptr;  // NULL while the image has no pixels
    BOOL flipped = NO;
    ~NSImageObject() {
        if (surface) cairo_surface_destroy(surface);
    }
};

struct TKV_INTERNAL NSColorObject : objc_object {
    CGFloat red = 0, green = 0, blue = 0, alpha = 1;
};

struct TKV_INTERNAL NSColorSpaceObject : objc_object {
    const char *name = "";
};

struct TKV_INTERNAL NSScreenObject : objc_object {};

struct TKV_INTERNAL NSMenuObject : objc_object {
    platform::Strong title;
};

namespace {

Class imageClass = Nil, colorClass = Nil, colorSpaceClass = Nil, screenClass = Nil, menuClass = Nil;

constexpr NSRect kScreenFrame = {{0, 0}, {1440, 900}};
constexpr CGFloat kMenuBarHeight = 22;

// ---------- NSImage ----------

// Pixels cover the size rounded up to whole points; an empty size has none.
bool MakeSurface(NSImageObject *image) {
    if (image->surface) cairo_surface_destroy(image->surface);
    image->surface = nullptr;
    int w = (int)std::ceil(image->size.width), h = (int)std::ceil(image->size.height);
    if (w <= 0 || h <= 0) return true;
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return false;
    }
    image->surface = s;
    return true;
}

bool UsableSize(NSSize s) {
    return std::isfinite(s.width) && std::isfinite(s.height) && s.width >= 0 && s.height >= 0 &&
           s.width <= 32767 && s.height <= 32767;
}

// Any size is taken, as Cocoa takes it; pixels come with a size that has them (finite, not
// negative, at most 32767 a side, and memory for them). An image without pixels fails where it
// is drawn into: -lockFocus raises NSImageCacheException for it.
void TakeSize(NSImageObject *self, NSSize size) {
    self->size = size;
    if (!UsableSize(size) || !MakeSurface(self)) {
        if (self->surface) cairo_surface_destroy(self->surface);
        self->surface = nullptr;
    }
}

id ImageInitWithSize(NSImageObject *self, SEL, NSSize size) {
    TakeSize(self, size);
    return self;
}
id ImageInit(NSImageObject *self, SEL) { return self; }
NSSize ImageSize(NSImageObject *self, SEL) { return self->size; }
// A new size starts a new, transparent set of pixels.
void ImageSetSize(NSImageObject *self, SEL, NSSize size) { TakeSize(self, size); }
BOOL ImageIsFlipped(NSImageObject *self, SEL) { return self->flipped; }
void ImageSetFlipped(NSImageObject *self, SEL, BOOL flag) { self->flipped = flag ? YES : NO; }

// ---------- NSColor ----------

CGFloat Unit(CGFloat v) { return std::isnan(v) ? 0 : std::min<CGFloat>(std::max<CGFloat>(v, 0), 1); }

NSColorObject *NewColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    auto *c = static_cast<NSColorObject *>(platform::AllocateInstance(colorClass));
    c->red = Unit(r);
    c->green = Unit(g);
    c->blue = Unit(b);
    c->alpha = Unit(a);
    return c;
}

id ColorWithRGBA(objc_class *, SEL, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    return platform::Autorelease(NewColor(r, g, b, a));
}
id WhiteColor(objc_class *, SEL) {
    static id white = NewColor(1, 1, 1, 1);  // shared, as in Cocoa
    return white;
}
id BlackColor(objc_class *, SEL) {
    static id black = NewColor(0, 0, 0, 1);
    return black;
}
id ClearColor(objc_class *, SEL) {
    static id clear = NewColor(0, 0, 0, 0);
    return clear;
}
CGFloat RedComponent(NSColorObject *self, SEL) { return self->red; }
CGFloat GreenComponent(NSColorObject *self, SEL) { return self->green; }
CGFloat BlueComponent(NSColorObject *self, SEL) { return self->blue; }
CGFloat AlphaComponent(NSColorObject *self, SEL) { return self->alpha; }
void GetRGBA(NSColorObject *self, SEL, CGFloat *r, CGFloat *g, CGFloat *b, CGFloat *a) {
    if (r) *r = self->red;
    if (g) *g = self->green;
    if (b) *b = self->blue;
    if (a) *a = self->alpha;
}
id ColorWithAlphaComponent(NSColorObject *self, SEL, CGFloat alpha) {
    return platform::Autorelease(NewColor(self->red, self->green, self->blue, alpha));
}
id ColorSpaceName(NSColorObject *, SEL) { return TKVConstantString("NSCalibratedRGBColorSpace"); }

// ---------- NSColorSpace ----------

id SharedColorSpace(const char *name) {
    auto *s = static_cast<NSColorSpaceObject *>(platform::AllocateInstance(colorSpaceClass));
    s->name = name;
    return s;
}
id GenericRGBColorSpace(objc_class *, SEL) {
    static id space = SharedColorSpace("Generic RGB");
    return space;
}
id DeviceRGBColorSpace(objc_class *, SEL) {
    static id space = SharedColorSpace("Device RGB");
    return space;
}
id LocalizedName(NSColorSpaceObject *self, SEL) { return TKVConstantString(self->name); }
NSInteger NumberOfColorComponents(NSColorSpaceObject *, SEL) { return 3; }

// ---------- NSScreen ----------

id Screens(objc_class *, SEL) {
    static id screens = [] {
        id array = objc::Send<id>(objc::Send<id>(objc_getClass("NSMutableArray"), Sel<"alloc">()), Sel<"init">());
        objc::Send<void>(array, Sel<"addObject:">(), appkit::MainScreen());
        return array;
    }();
    return screens;
}
id MainScreenMethod(objc_class *, SEL) { return appkit::MainScreen(); }
NSRect ScreenFrame(NSScreenObject *, SEL) { return appkit::MainScreenFrame(); }
NSRect ScreenVisibleFrame(NSScreenObject *, SEL) { return appkit::MainScreenVisibleFrame(); }

// ---------- NSMenu ----------

id MenuInitWithTitle(NSMenuObject *self, SEL, id title) {
    self->title = title ? title : TKVConstantString("");
    return self;
}
id MenuInit(NSMenuObject *self, SEL) { return MenuInitWithTitle(self, nullptr, nil); }
id MenuTitle(NSMenuObject *self, SEL) { return self->title; }
void MenuSetTitle(NSMenuObject *self, SEL, id title) { self->title = title ? title : TKVConstantString(""); }

}  // namespace

namespace appkit {

Class ImageClass() { return imageClass; }

id NewColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    return ::NewColor(red, green, blue, alpha);
}
Class ScreenClass() { return screenClass; }

cairo_surface_t *ImageSurface(id image) {
    auto *i = platform::As<NSImageObject>(image, imageClass);
    return i ? i->surface : nullptr;
}

NSRect MainScreenFrame() { return kScreenFrame; }
NSRect MainScreenVisibleFrame() {
    NSRect r = kScreenFrame;
    r.size.height -= kMenuBarHeight;
    return r;
}
id MainScreen() {
    static id screen = platform::AllocateInstance(screenClass);  // lives as long as the process
    return screen;
}

void DefineGraphicsClasses() {
    Class object = objc_getClass("NSObject");

    imageClass = platform::DefineClass<NSImageObject>("NSImage", object);
    objc::AddMethod(imageClass, "initWithSize:", &ImageInitWithSize);
    objc::AddMethod(imageClass, "init", &ImageInit);
    objc::AddMethod(imageClass, "size", &ImageSize);
    objc::AddMethod(imageClass, "setSize:", &ImageSetSize);
    objc::AddMethod(imageClass, "isFlipped", &ImageIsFlipped);
    objc::AddMethod(imageClass, "setFlipped:", &ImageSetFlipped);
    // lockFocus and unlockFocus: Drawing.cpp

    colorClass = platform::DefineClass<NSColorObject>("NSColor", object);
    platform::AddClassMethod(colorClass, "colorWithCalibratedRed:green:blue:alpha:", &ColorWithRGBA);
    platform::AddClassMethod(colorClass, "colorWithDeviceRed:green:blue:alpha:", &ColorWithRGBA);
    platform::AddClassMethod(colorClass, "whiteColor", &WhiteColor);
    platform::AddClassMethod(colorClass, "blackColor", &BlackColor);
    platform::AddClassMethod(colorClass, "clearColor", &ClearColor);
    objc::AddMethod(colorClass, "redComponent", &RedComponent);
    objc::AddMethod(colorClass, "greenComponent", &GreenComponent);
    objc::AddMethod(colorClass, "blueComponent", &BlueComponent);
    objc::AddMethod(colorClass, "alphaComponent", &AlphaComponent);
    objc::AddMethod(colorClass, "getRed:green:blue:alpha:", &GetRGBA);
    objc::AddMethod(colorClass, "colorWithAlphaComponent:", &ColorWithAlphaComponent);
    objc::AddMethod(colorClass, "colorSpaceName", &ColorSpaceName);

    colorSpaceClass = platform::DefineClass<NSColorSpaceObject>("NSColorSpace", object);
    platform::AddClassMethod(colorSpaceClass, "genericRGBColorSpace", &GenericRGBColorSpace);
    platform::AddClassMethod(colorSpaceClass, "deviceRGBColorSpace", &DeviceRGBColorSpace);
    objc::AddMethod(colorSpaceClass, "localizedName", &LocalizedName);
    objc::AddMethod(colorSpaceClass, "numberOfColorComponents", &NumberOfColorComponents);

    screenClass = platform::DefineClass<NSScreenObject>("NSScreen", object);
    platform::AddClassMethod(screenClass, "mainScreen", &MainScreenMethod);
    platform::AddClassMethod(screenClass, "deepestScreen", &MainScreenMethod);
    platform::AddClassMethod(screenClass, "screens", &Screens);
    objc::AddMethod(screenClass, "frame", &ScreenFrame);
    objc::AddMethod(screenClass, "visibleFrame", &ScreenVisibleFrame);

    menuClass = platform::DefineClass<NSMenuObject>("NSMenu", object);
    objc::AddMethod(menuClass, "initWithTitle:", &MenuInitWithTitle);
    objc::AddMethod(menuClass, "init", &MenuInit);
    objc::AddMethod(menuClass, "title", &MenuTitle);
    objc::AddMethod(menuClass, "setTitle:", &MenuSetTitle);
}

}  // namespace appkit

extern "C" BOOL TKVImageWritePNG(id image, const char *path) {
    cairo_surface_t *s = appkit::ImageSurface(image);
    if (!s || !path) return NO;
    return cairo_surface_write_to_png(s, path) == CAIRO_STATUS_SUCCESS ? YES : NO;
}
