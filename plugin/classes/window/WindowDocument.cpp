// NSWindowTKV: the file and the URL a window represents, converted between the toolkit's path
// strings and URLs and the host's file items and strings.
#include "bridge/Files.h"
#include "classes/Passthrough.h"
#include "classes/window/Window.h"

#include <Foundation/Foundation.h>

namespace tkv::window {

REALfolderItem FileItem::ToHost(id path) {
    if (!path || Send<"length", NSUInteger>(path) == 0) return nullptr;
    return FolderItemForPath(path);
}

id FileItem::ToToolkit(REALfolderItem item) { return PathForFolderItem(item); }

REALstring URLText::ToHost(id url) { return url ? HostStringFromNSString(Send<"absoluteString", id>(url)) : nullptr; }

id URLText::ToToolkit(REALstring text) { return NSURLForHostString(text); }

}  // namespace tkv::window
