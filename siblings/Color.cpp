// "NSColorTKV" and "NSColorSpaceTKV": colours with their components, and colour spaces with
// their names.
#include "Wrappers.h"

namespace siblings {

namespace {

using ColorWrapper = WrapperOf<"NSColorTKV">;
using ColorSpaceWrapper = WrapperOf<"NSColorSpaceTKV">;

void ColorConstructor(REALobject self, double red, double green, double blue, double alpha) {
    RunToolkitOperation([&] {
        id color = Send<"colorWithCalibratedRed:green:blue:alpha:", id>(
            ClassNamed<"NSColor">(), static_cast<CGFloat>(red), static_cast<CGFloat>(green),
            static_cast<CGFloat>(blue), static_cast<CGFloat>(alpha));
        StoreOwnedObject(self, Send<"retain", id>(color));
    });
}

REALproperty gColorProperties[] = {HandleField()};
REALmethodDefinition gColorMethods[] = {
    TKV_METHOD(ColorConstructor, "Constructor(red as double, green as double, blue as double, alpha as double = 1)"),
    TKV_GETTER_ROW(redComponent, double, Float32),
    TKV_GETTER_ROW(greenComponent, double, Float32),
    TKV_GETTER_ROW(blueComponent, double, Float32),
    TKV_GETTER_ROW(alphaComponent, double, Float32),
};
REALmethodDefinition gColorSharedMethods[] = {
    TKV_SHARED_GETTER_ROW(NSColor, whiteColor, NSColorTKV, ColorWrapper),
    TKV_SHARED_GETTER_ROW(NSColor, blackColor, NSColorTKV, ColorWrapper),
};

REALproperty gColorSpaceProperties[] = {HandleField()};
REALmethodDefinition gColorSpaceMethods[] = {
    TKV_GETTER_ROW(localizedName, string, String),
    TKV_GETTER_ROW(numberOfColorComponents, integer, Integer32<NSInteger>),
};
REALmethodDefinition gColorSpaceSharedMethods[] = {
    TKV_SHARED_GETTER_ROW(NSColorSpace, genericRGBColorSpace, NSColorSpaceTKV, ColorSpaceWrapper),
    TKV_SHARED_GETTER_ROW(NSColorSpace, deviceRGBColorSpace, NSColorSpaceTKV, ColorSpaceWrapper),
};

}  // namespace

REALclassDefinition gColorSpaceClass = MakeWrapperClassRecord({
    .name = "NSColorSpaceTKV",
    .properties = gColorSpaceProperties,
    .methods = gColorSpaceMethods,
    .sharedMethods = gColorSpaceSharedMethods,
});

REALclassDefinition gColorClass = MakeWrapperClassRecord({
    .name = "NSColorTKV",
    .properties = gColorProperties,
    .methods = gColorMethods,
    .sharedMethods = gColorSharedMethods,
});

}  // namespace siblings
