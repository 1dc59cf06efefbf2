#include "bridge/Conversions.h"

#include "bridge/Files.h"
#include "core/HostEntries.h"
#include "core/Startup.h"

#include <Foundation/Foundation.h>

namespace tkv {

// The empty string is a constant of the toolkit's: nothing to own or give back.
id NonNilString::ToToolkit(REALstring v) {
    if (id text = NSStringFromHostString(v)) return text;
    return reinterpret_cast<id>(const_cast<__CFString *>(CFSTR("")));
}

REALstring URLText::ToHost(id url) { return url ? HostStringFromNSString(Send<"absoluteString", id>(url)) : nullptr; }

id URLText::ToToolkit(REALstring text) { return NSURLForHostString(text); }

REALfolderItem FileItem::ToHost(id path) {
    if (!path || Send<"length", NSUInteger>(path) == 0) return nullptr;
    return FolderItemForPath(path);
}

id FileItem::ToToolkit(REALfolderItem item) { return PathForFolderItem(item); }

// Reading a host object's first word as a toolkit object is only sound for a wrapper, and the
// host names no class for a variant's object. So the object's "Handle" is read through the host
// (an object without one gives nil), and the object counts as a wrapper of that toolkit object
// only when the family's shared map names it as that object's wrapper: the map's keys are live
// toolkit objects that a wrapper retains. The object must then be an image.
id ImageInVariant::ToToolkit(REALobject value) {
    if (!value) return nil;
    int32_t handle = 0;
    if (!entries::REALGetPropValueInt(value, "Handle", &handle) || handle == 0) return nil;
    id object = reinterpret_cast<id>(static_cast<uintptr_t>(static_cast<uint32_t>(handle)));
    if (MapLookUp(object) != value) return nil;
    if (!Send<"isKindOfClass:", BOOL>(object, ClassNamed<"NSImage">())) return nil;
    return object;
}

}  // namespace tkv
