#include "bridge/Files.h"

#include "core/HostEntries.h"
#include "core/Strings.h"

#include <tkvrows/Messaging.h>

#include <cstring>

namespace tkv {

namespace {

template <class T> void ReleaseCF(T object) { CFRelease(object); }
// One CoreFoundation object created for this code, released when the scope ends.
template <class T> using CFOwned = HostRef<T, ReleaseCF<T>>;

id AsId(CFTypeRef cf) { return reinterpret_cast<id>(const_cast<void *>(cf)); }

id Autoreleased(CFTypeRef cf) { return Send<"autorelease", id>(AsId(cf)); }

// `text` in canonical decomposed form, created for the caller: a normalized mutable copy, or
// `text` itself with one more retain when no copy can be made.
CFStringRef DecomposedCopy(CFStringRef text) {
    CFMutableStringRef copy = CFStringCreateMutableCopy(kCFAllocatorDefault, 0, text);
    if (!copy) return static_cast<CFStringRef>(CFRetain(text));
    CFStringNormalize(copy, kCFStringNormalizationFormD);
    return copy;
}

bool IsHighSurrogate(UniChar unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

}  // namespace

CFIndex UnitsWithin(CFStringRef text, CFIndex limit) {
    CFIndex length = CFStringGetLength(text);
    if (length <= limit) return length < 0 ? 0 : length;
    if (limit > 0 && IsHighSurrogate(CFStringGetCharacterAtIndex(text, limit - 1))) return limit - 1;
    return limit;
}

REALfolderItem FolderItemForFSRef(const FSRef *ref) {
    FSCatalogInfo info;
    FSRef parent;
    if (FSGetCatalogInfo(ref, kFSCatInfoNodeID, &info, nullptr, nullptr, &parent) == noErr) {
        // A volume's root has no folder: an all-zero reference names nothing.
        if (info.nodeID == fsRtDirID) std::memset(&parent, 0, sizeof parent);
        HFSUniStr255 name;
        if (FSGetCatalogInfo(ref, kFSCatInfoNone, nullptr, &name, nullptr, nullptr) == noErr &&
            FSGetCatalogInfo(&parent, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr) == noErr)
            return entries::REALFolderItemFromParentFSRef(&parent, &name);
    }
    FSSpec fsSpec;
    if (FSGetCatalogInfo(ref, kFSCatInfoNone, nullptr, nullptr, &fsSpec, nullptr) == noErr)
        return entries::FolderItemFromFSSpec(&fsSpec);
    return nullptr;
}

CFURLRef URLForFolderItem(REALfolderItem item) {
    if (!item) return nullptr;
    FSRef ref;
    if (entries::REALFSRefFromFolderItem(item, &ref, nullptr)) {
        if (CFURLRef url = CFURLCreateFromFSRef(kCFAllocatorDefault, &ref)) return url;
    }
    HFSUniStr255 leaf;
    if (entries::REALFSRefFromFolderItem(item, &ref, &leaf)) {
        CFOwned<CFURLRef> folder(CFURLCreateFromFSRef(kCFAllocatorDefault, &ref));
        // A length beyond the record's room is no name.
        if (folder && leaf.length > 0 && leaf.length <= kLeafNameUnits) {
            CFOwned<CFStringRef> name(CFStringCreateWithCharacters(kCFAllocatorDefault, leaf.unicode, leaf.length));
            if (name) {
                CFOwned<CFStringRef> decomposed(DecomposedCopy(name.get()));
                return CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, folder.get(), decomposed.get(),
                                                             false);
            }
        }
    }
    FSSpec fsSpec;
    if (entries::REALFSSpecFromFolderItem(&fsSpec, item) && FSpMakeFSRef(&fsSpec, &ref) == noErr)
        return CFURLCreateFromFSRef(kCFAllocatorDefault, &ref);
    return nullptr;
}

REALfolderItem FolderItemForURL(CFURLRef url) {
    if (!url) return nullptr;
    FSRef ref;
    if (CFURLGetFSRef(url, &ref)) return FolderItemForFSRef(&ref);
    FSRef folderRef;
    {
        CFOwned<CFURLRef> folder(CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, url));
        if (!folder || !CFURLGetFSRef(folder.get(), &folderRef)) return nullptr;
    }
    CFOwned<CFStringRef> component(CFURLCopyLastPathComponent(url));
    if (!component) return nullptr;
    CFOwned<CFStringRef> decomposed(DecomposedCopy(component.get()));
    HFSUniStr255 leaf;
    CFIndex units = UnitsWithin(decomposed.get(), kLeafNameUnits);
    leaf.length = static_cast<UInt16>(units);
    CFStringGetCharacters(decomposed.get(), CFRange{0, units}, leaf.unicode);
    return entries::REALFolderItemFromParentFSRef(&folderRef, &leaf);
}

CFURLRef URLForHostString(REALstring text) {
    if (!text) return nullptr;
    CFOwned<CFStringRef> string(CFStringFromHostString(text));
    if (!string) return nullptr;
    return CFURLCreateWithString(kCFAllocatorDefault, string.get(), nullptr);
}

id NSURLForHostString(REALstring text) {
    CFURLRef url = URLForHostString(text);
    return url ? Autoreleased(url) : nil;
}

REALfolderItem FolderItemForPath(id path) {
    if (!path) return nullptr;
    // A relative path would be taken from the process's current folder, which a script does
    // not see, and an empty one names that folder itself.
    CFStringRef text = reinterpret_cast<CFStringRef>(path);
    if (CFStringGetLength(text) < 1 || CFStringGetCharacterAtIndex(text, 0) != '/') return nullptr;
    id url = Send<"fileURLWithPath:", id>(ClassNamed<"NSURL">(), path);
    return url ? FolderItemForURL(reinterpret_cast<CFURLRef>(url)) : nullptr;
}

id PathForFolderItem(REALfolderItem item) {
    if (!item) return nil;
    CFURLRef url = URLForFolderItem(item);
    if (!url) return nil;
    Autoreleased(url);
    CFStringRef path = CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle);
    return path ? Autoreleased(path) : nil;
}

}  // namespace tkv
