// "NSImageTKV": an image wrapper with its size and saving as PNG.
#include "HostEntries.h"
#include "Wrappers.h"

#include <AppKit/AppKit.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace siblings {

namespace {

void ImageConstructor(REALobject self, double width, double height) {
    RunToolkitOperation([&] {
        id image = Send<"alloc", id>(ClassNamed<"NSImage">());
        StoreOwnedObject(self, Send<"initWithSize:", id>(
                                   image, NSMakeSize(static_cast<CGFloat>(width), static_cast<CGFloat>(height))));
    });
}

// Raises the host's exception `className` with `message`, once the method returns.
void RaiseHostError(const char *className, const std::string &message) {
    REALobject raised = host::PluginNewInstance(className);
    if (!raised) {
        std::fprintf(stderr, "TKVSiblings: no %s class for: %s\n", className, message.c_str());
        return;
    }
    if (REALstring text = HostStringFromUTF8(message)) {
        host::REALSetPropValueString(raised, "Message", text);
        host::REALUnlockString(text);
    }
    host::RuntimeRaiseException(raised);
    host::REALUnlockObject(raised);
}

// Why `file` cannot be written, as the file system says it; empty when nothing is known.
std::string WhyNotWritable(const std::string &file, int error) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    const fs::path folder = fs::path(file).parent_path();
    if (!folder.empty() && !fs::exists(folder, ignored)) return "the folder \"" + folder.string() + "\" does not exist";
    if (!folder.empty() && !fs::is_directory(folder, ignored)) return "\"" + folder.string() + "\" is not a folder";
    if (fs::is_directory(file, ignored)) return "it is a folder";
    return error ? std::strerror(error) : std::string();
}

// Writes the image's pixels as a PNG file and answers True; a file that cannot be written
// raises IOException with the reason, as the host's own file operations do, and answers False.
RBBoolean ImageSaveAsPNG(REALobject self, REALstring path) {
    RBBoolean saved = false;
    RunToolkitOperation([&] {
        OwnedCFString pathText(CreateCFStringFromHostString(path));
        const std::string file = UTF8FromCFString(pathText.get());
        if (!HandleOf(self)) {
            RaiseHostError("NilObjectException", "SaveAsPNG: the image has no toolkit image (its Handle is 0)");
            return;
        }
        if (file.empty()) {
            RaiseHostError("IOException", "SaveAsPNG: no file was named");
            return;
        }
        NSSize size = Send<"size", NSSize>(HandleOf(self));
        if (size.width < 1 || size.height < 1) {
            char shown[64];
            std::snprintf(shown, sizeof shown, "%g x %g", double(size.width), double(size.height));
            RaiseHostError("IOException",
                           "SaveAsPNG: cannot write \"" + file + "\": the image has no pixels (" + shown + ")");
            return;
        }
        errno = 0;
        if (TKVImageWritePNG(HandleOf(self), file.c_str())) {
            saved = 1;
            return;
        }
        const int error = errno;
        std::string why = WhyNotWritable(file, error);
        RaiseHostError("IOException", "SaveAsPNG: cannot write \"" + file + "\"" + (why.empty() ? "" : ": " + why));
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
