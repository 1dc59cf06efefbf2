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
    {Fn(ColorConstructor), nullptr,
     "Constructor(red as double, green as double, blue as double, alpha as double = 1)", kMethodFlags},
    {Fn(Rows::Get<"redComponent", Float32>), nullptr, "redComponent as double", kMethodFlags},
    {Fn(Rows::Get<"greenComponent", Float32>), nullptr, "greenComponent as double", kMethodFlags},
    {Fn(Rows::Get<"blueComponent", Float32>), nullptr, "blueComponent as double", kMethodFlags},
    {Fn(Rows::Get<"alphaComponent", Float32>), nullptr, "alphaComponent as double", kMethodFlags},
};
REALmethodDefinition gColorSharedMethods[] = {
    {Fn(Rows::SharedGet<"NSColor", "whiteColor", ColorWrapper>), nullptr, "whiteColor as NSColorTKV", kMethodFlags},
    {Fn(Rows::SharedGet<"NSColor", "blackColor", ColorWrapper>), nullptr, "blackColor as NSColorTKV", kMethodFlags},
};

REALproperty gColorSpaceProperties[] = {HandleField()};
REALmethodDefinition gColorSpaceMethods[] = {
    {Fn(Rows::Get<"localizedName", String>), nullptr, "localizedName as string", kMethodFlags},
    {Fn(Rows::Get<"numberOfColorComponents", Integer32<NSInteger>>), nullptr, "numberOfColorComponents as integer",
     kMethodFlags},
};
REALmethodDefinition gColorSpaceSharedMethods[] = {
    {Fn(Rows::SharedGet<"NSColorSpace", "genericRGBColorSpace", ColorSpaceWrapper>), nullptr,
     "genericRGBColorSpace as NSColorSpaceTKV", kMethodFlags},
    {Fn(Rows::SharedGet<"NSColorSpace", "deviceRGBColorSpace", ColorSpaceWrapper>), nullptr,
     "deviceRGBColorSpace as NSColorSpaceTKV", kMethodFlags},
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
