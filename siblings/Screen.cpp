// "NSScreenTKV": a screen wrapper with its frame and visible frame.
#include "Wrappers.h"

namespace siblings {

namespace {

using ScreenWrapper = WrapperOf<"NSScreenTKV">;

REALproperty gScreenProperties[] = {HandleField()};
REALmethodDefinition gScreenMethods[] = {
    {Fn(Rows::Get<"frame", RectObject>), nullptr, "frame as NSRectTKV", kMethodFlags},
    {Fn(Rows::Get<"visibleFrame", RectObject>), nullptr, "visibleFrame as NSRectTKV", kMethodFlags},
};
REALmethodDefinition gScreenSharedMethods[] = {
    {Fn(Rows::SharedGet<"NSScreen", "mainScreen", ScreenWrapper>), nullptr, "mainScreen as NSScreenTKV", kMethodFlags},
    {Fn(Rows::SharedGet<"NSScreen", "deepestScreen", ScreenWrapper>), nullptr, "deepestScreen as NSScreenTKV",
     kMethodFlags},
};

}  // namespace

REALclassDefinition gScreenClass = MakeWrapperClassRecord({
    .name = "NSScreenTKV",
    .properties = gScreenProperties,
    .methods = gScreenMethods,
    .sharedMethods = gScreenSharedMethods,
});

}  // namespace siblings
