// "NSScreenTKV": a screen wrapper with its frame and visible frame.
#include "Wrappers.h"

namespace siblings {

namespace {

using ScreenWrapper = WrapperOf<"NSScreenTKV">;

REALproperty gScreenProperties[] = {HandleField()};
REALmethodDefinition gScreenMethods[] = {
    TKV_GETTER_ROW(frame, NSRectTKV, RectObject),
    TKV_GETTER_ROW(visibleFrame, NSRectTKV, RectObject),
};
REALmethodDefinition gScreenSharedMethods[] = {
    TKV_SHARED_GETTER_ROW(NSScreen, mainScreen, NSScreenTKV, ScreenWrapper),
    TKV_SHARED_GETTER_ROW(NSScreen, deepestScreen, NSScreenTKV, ScreenWrapper),
};

}  // namespace

REALclassDefinition gScreenClass = MakeWrapperClassRecord({
    .name = "NSScreenTKV",
    .properties = gScreenProperties,
    .methods = gScreenMethods,
    .sharedMethods = gScreenSharedMethods,
});

}  // namespace siblings
