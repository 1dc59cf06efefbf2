// Host folder items, toolkit file URLs and POSIX paths. A folder item is returned with one
// reference for the caller; a URL from a function named ...ForFolderItem or URLForHostString is
// created for the caller, who releases it; NSURLForHostString and PathForFolderItem give
// autoreleased objects. Every failure gives nil, and every temporary string, URL and record is
// given back on every path.
#pragma once

#include <tkvsdk/PluginInterface.h>

#include <CoreServices/CoreServices.h>
#include <objc/runtime.h>

namespace tkv {

// Names handed to the host are at most this many UTF-16 units, in canonical decomposed form.
constexpr CFIndex kLeafNameUnits = 255;

// By the item's folder and leaf name; a volume's root, which has no folder, by its FSSpec.
REALfolderItem FolderItemForFSRef(const FSRef *ref);
// The item's own reference, else its folder's reference with its leaf name appended (an item
// that does not exist yet), else its FSSpec.
CFURLRef URLForFolderItem(REALfolderItem item);
// An existing item by its reference, else the leaf name in the URL's existing folder.
REALfolderItem FolderItemForURL(CFURLRef url);
CFURLRef URLForHostString(REALstring text);
id NSURLForHostString(REALstring text);
// `path` is an absolute POSIX path; an empty or relative one gives nil.
REALfolderItem FolderItemForPath(id path);
id PathForFolderItem(REALfolderItem item);

// How many of the first `limit` UTF-16 units of `text` to keep so that a surrogate pair is
// never split: `limit`, or one fewer when the cut would fall inside a pair.
CFIndex UnitsWithin(CFStringRef text, CFIndex limit);

}  // namespace tkv
