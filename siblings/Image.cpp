// "NSImageTKV": an image wrapper with its size and saving as PNG.
#include "Wrappers.h"

#include <AppKit/AppKit.h>

namespace siblings {

namespace {

void ImageConstructor(REALobject self, double width, double height) {
    RunToolkitOperation([&] {
        id image = Send<"alloc", id>(ClassNamed<"NSImage">());
        StoreOwnedObject(self, Send<"initWithSize:", id>(
                                   image, NSMakeSize(static_cast<CGFloat>(width), static_cast<CGFloat>(height))));
    });
}

RBBoolean ImageSaveAsPNG(REALobject self, REALstring path) {
    RBBoolean saved = false;
    RunToolkitOperation([&] {
        OwnedCFString pathText(CreateCFStringFromHostString(path));
        const std::string file = UTF8FromCFString(pathText.get());
        if (file.empty() || !HandleOf(self)) return;
        saved = TKVImageWritePNG(HandleOf(self), file.c_str()) ? 1 : 0;
    });
    return saved;
}

REALproperty gImageProperties[] = {HandleField()};
REALmethodDefinition gImageMethods[] = {
    TKV_METHOD(ImageConstructor, "Constructor(width as double, height as double)"),
    TKV_PROPERTY_ROW(size, setSize, NSSizeTKV, SizeObject),
    TKV_METHOD(ImageSaveAsPNG, "SaveAsPNG(path as string) as boolean"),
};

}  // namespace

REALclassDefinition gImageClass = MakeWrapperClassRecord({
    .name = "NSImageTKV",
    .properties = gImageProperties,
    .methods = gImageMethods,
});

}  // namespace siblings
