// NSWindowTKV: the miniature window image, held in a variant, and the window's documents.
#include "classes/Passthrough.h"
#include "classes/window/Window.h"
#include "core/HostEntries.h"

#include <AppKit/AppKit.h>

namespace tkv::window {

REALobject ImageInVariant::ToHost(id image) { return WrapKnown<"NSImageTKV">(image); }

// Reading a host object's first word as a toolkit object is only sound for a wrapper, and the
// host names no class for a variant's object. So the object's "Handle" is read through the host
// (an object without one gives nil), and the object counts as a wrapper of that toolkit object
// only when the family's shared map names it as that object's wrapper: the map's keys are live
// toolkit objects that a wrapper retains. The object must then be an image.
id ImageInVariant::ToToolkit(REALobject value) {
    if (!value) return nil;
    int32_t handle = 0;
    if (!host::REALGetPropValueInt(value, "Handle", &handle) || handle == 0) return nil;
    id object = reinterpret_cast<id>(static_cast<uintptr_t>(static_cast<uint32_t>(handle)));
    if (MapLookUp(object) != value) return nil;
    if (!Send<"isKindOfClass:", BOOL>(object, ClassNamed<"NSImage">())) return nil;
    return object;
}

REALstring DocumentData::ToHost(id data) { return HostStringFromNSData(data); }

}  // namespace tkv::window
