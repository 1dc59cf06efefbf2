// Folder items over the real file system: a host class whose first instance-data word holds the
// item's absolute path; the file-system reference records come from the platform's CoreServices.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <iterator>

#include "HostState.h"

#if TKVHOST_HAS_PLATFORM
#include <CoreServices/CoreServices.h>
#endif

namespace host {

namespace {

// One name inside a folder: not empty, not "." or "..", without a slash or a NUL.
bool IsLeafName(std::string_view leaf) {
    return !leaf.empty() && leaf != "." && leaf != ".." &&
           leaf.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string JoinPath(const std::string &folder, std::string_view leaf) {
    return folder + (folder == "/" ? "" : "/") + std::string(leaf);
}

// Results carry one reference for the caller.
REALstring FolderItemName(REALobject item) {
    std::string path = Host::Instance().PathOf(item);
    return MakeString(TheState(), std::filesystem::path(path).filename().string(), kEncodingUTF8);
}

RBBoolean FolderItemExists(REALobject item) {
    struct stat info;
    return stat(Host::Instance().PathOf(item).c_str(), &info) == 0 ? 1 : 0;
}

REALstring FolderItemPath(REALobject item) {
    return MakeString(TheState(), Host::Instance().PathOf(item), kEncodingUTF8);
}

REALobject WithReference(Value item) {
    REALobject o = item.AsObject();
    if (o) LockObject(TheState(), o);
    return o;
}

// The folder that holds the item, whether or not either exists; nil for the root folder.
REALobject FolderItemParent(REALobject item) {
    std::string path = Host::Instance().PathOf(item);
    if (path == "/") return nullptr;
    return WithReference(MakeFolderItem(Host::Instance(), std::filesystem::path(path).parent_path().string()));
}

// The item named `name` inside this one, whether or not it exists yet; nil when `name` is not
// one leaf name.
REALobject FolderItemChild(REALobject item, REALstring name) {
    std::string leaf = Host::Instance().Text(name);
    if (!IsLeafName(leaf)) return nullptr;
    return WithReference(MakeFolderItem(Host::Instance(), JoinPath(Host::Instance().PathOf(item), leaf)));
}

}  // namespace

void RegisterFolderItemClass(Host &host, Host::State &state) {
    static REALproperty properties[] = {
        {0, "NativePath", "String", kPropertyFlags, kDirectFieldAccessor, kDirectFieldAccessor, 0, 0, 0, 0},
    };
    static REALmethodDefinition methods[] = {
        {Fn(&FolderItemName), nullptr, "Name as string", kMethodFlags},
        {Fn(&FolderItemExists), nullptr, "Exists as boolean", kMethodFlags},
        {Fn(&FolderItemPath), nullptr, "AbsolutePath as string", kMethodFlags},
        {Fn(&FolderItemParent), nullptr, "Parent as FolderItem", kMethodFlags},
        {Fn(&FolderItemChild), nullptr, "Child(name as string) as FolderItem", kMethodFlags},
    };
    auto record = std::make_unique<REALclassDefinition>();
    *record = {};
    record->version = kRecordVersion;
    record->name = "FolderItem";
    record->dataSize = 16;
    record->properties = properties;
    record->propertyCount = std::size(properties);
    record->methods = methods;
    record->methodCount = std::size(methods);
    record->flags = kClassFlags;
    state.ownRecords.push_back(std::move(record));
    host.RegisterHostClass(state.ownRecords.back().get());
}

Value MakeFolderItem(Host &host, std::string_view path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(std::string(path)), error);
    // A NUL would end the path early wherever the system reads it.
    if (error || path.empty() || path.find('\0') != std::string_view::npos) return Value();
    std::string text = absolute.lexically_normal().string();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    Value item = Value::AdoptObject(host.NewInstance("FolderItem"));
    host.Set(item, "NativePath", host.String(text));
    return item;
}

#if TKVHOST_HAS_PLATFORM

namespace {

REALobject ItemForPath(const std::string &path) { return WithReference(MakeFolderItem(Host::Instance(), path)); }

std::string PathOfRef(const FSRef *ref) {
    UInt8 buffer[4096];
    if (FSRefMakePath(ref, buffer, sizeof buffer) != noErr) return "";
    return reinterpret_cast<const char *>(buffer);
}

// The path of the existing folder `ref` names; "" when it names nothing or a file.
std::string FolderPathOfRef(const FSRef *ref) {
    FSCatalogInfo info;
    if (FSGetCatalogInfo(ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) != noErr) return "";
    if (!(info.nodeFlags & kFSNodeIsDirectoryMask)) return "";
    return PathOfRef(ref);
}

bool FolderRefForPath(const std::string &path, FSRef *ref) {
    return FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), ref, nullptr) == noErr &&
           !FolderPathOfRef(ref).empty();
}

// The item's folder and leaf name; false for the root folder, which has neither.
bool SplitItemPath(REALobject item, std::string &folder, std::string &leaf) {
    std::filesystem::path p(Host::Instance().PathOf(item));
    if (!p.has_parent_path() || p == p.root_path()) return false;
    folder = p.parent_path().string();
    leaf = p.filename().string();
    return true;
}

}  // namespace

// An FSSpec names an existing item, or an item not there yet by its folder's id and its name.
REALobject FolderItemFromFSSpecRecord(const void *fsSpecRecord) {
    if (!fsSpecRecord) return nullptr;
    auto *fsSpec = static_cast<const FSSpec *>(fsSpecRecord);
    FSRef ref;
    OSErr status = FSpMakeFSRef(fsSpec, &ref);
    if (status == noErr) {
        std::string path = PathOfRef(&ref);
        return path.empty() ? nullptr : ItemForPath(path);
    }
    if (status != fnfErr) return nullptr;
    FSSpec folderSpec;
    FSRef folderRef;
    if (FSMakeFSSpec(fsSpec->vRefNum, fsSpec->parID, nullptr, &folderSpec) != noErr ||
        FSpMakeFSRef(&folderSpec, &folderRef) != noErr)
        return nullptr;
    std::string folder = FolderPathOfRef(&folderRef);
    std::string leaf;
    if (folder.empty() ||
        !ConvertBytes(std::string_view(reinterpret_cast<const char *>(fsSpec->name + 1), fsSpec->name[0]),
                      kEncodingMacRoman, kEncodingUTF8, leaf) ||
        !IsLeafName(leaf))
        return nullptr;
    return ItemForPath(JoinPath(folder, leaf));
}

bool FSSpecFromFolderItemPath(void *fsSpecOut, REALobject item) {
    if (!fsSpecOut || !item) return false;
    auto *fsSpec = static_cast<FSSpec *>(fsSpecOut);
    std::string path = Host::Instance().PathOf(item);
    FSRef ref;
    if (FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr) == noErr)
        return FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, fsSpec, nullptr) == noErr;
    // Not there yet: the FSSpec names it by its existing folder's id and its Mac Roman name.
    std::string folder, leaf, roman;
    FSRef folderRef;
    FSCatalogInfo info;
    if (!SplitItemPath(item, folder, leaf) || !FolderRefForPath(folder, &folderRef) ||
        FSGetCatalogInfo(&folderRef, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr) != noErr ||
        !ConvertBytes(leaf, kEncodingUTF8, kEncodingMacRoman, roman) || roman.size() > 63)
        return false;
    Str255 name;
    name[0] = static_cast<unsigned char>(roman.size());
    std::memcpy(name + 1, roman.data(), roman.size());
    OSErr status = FSMakeFSSpec(0, static_cast<SInt32>(info.nodeID), name, fsSpec);
    return status == noErr || status == fnfErr;
}

// Without a name buffer: the item's own reference (it must exist). With one: the reference of
// the folder that holds it and its leaf name, which also describes an item not there yet.
bool FSRefFromFolderItemPath(REALobject item, void *fsRefOut, void *leafNameOut) {
    if (!fsRefOut || !item) return false;
    auto *ref = static_cast<FSRef *>(fsRefOut);
    if (!leafNameOut) {
        std::string path = Host::Instance().PathOf(item);
        return FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), ref, nullptr) == noErr;
    }
    std::string folder, leaf, utf16;
    if (!SplitItemPath(item, folder, leaf) || !FolderRefForPath(folder, ref)) return false;
    if (!ConvertBytes(leaf, kEncodingUTF8, kEncodingUTF16, utf16)) return false;
    auto *name = static_cast<HFSUniStr255 *>(leafNameOut);
    size_t units = utf16.size() / 2;
    if (units > 255) return false;
    name->length = static_cast<UInt16>(units);
    std::memcpy(name->unicode, utf16.data(), units * 2);
    return true;
}

// The item named `leafName` in the existing folder `parentFSRef`, whether or not it exists.
REALobject FolderItemFromParentRef(const void *parentFSRef, const void *leafName) {
    if (!parentFSRef || !leafName) return nullptr;
    auto *name = static_cast<const HFSUniStr255 *>(leafName);
    if (name->length == 0 || name->length > 255) return nullptr;
    std::string folder = FolderPathOfRef(static_cast<const FSRef *>(parentFSRef));
    if (folder.empty()) return nullptr;
    std::string leaf;
    if (!ConvertBytes(std::string_view(reinterpret_cast<const char *>(name->unicode), name->length * 2u),
                      kEncodingUTF16, kEncodingUTF8, leaf) ||
        !IsLeafName(leaf))
        return nullptr;
    return ItemForPath(JoinPath(folder, leaf));
}

#else  // built without the platform: no file-system records

REALobject FolderItemFromFSSpecRecord(const void *) { return nullptr; }
bool FSSpecFromFolderItemPath(void *, REALobject) { return false; }
bool FSRefFromFolderItemPath(REALobject, void *, void *) { return false; }
REALobject FolderItemFromParentRef(const void *, const void *) { return nullptr; }

#endif

Value Host::FolderItem(std::string_view path) { return MakeFolderItem(*this, path); }

std::string Host::PathOf(REALobject folderItem) const {
    if (!IsA(folderItem, "FolderItem")) throw CallError("PathOf: the object is not a FolderItem");
    REALstring path = *InstanceData<REALstring>(folderItem);
    return Text(path);
}

}  // namespace host
