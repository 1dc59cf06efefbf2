// Folder items over the real file system: a host class whose first instance-data word holds the
// item's absolute path; the file-system reference records come from the platform's CoreServices.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "HostState.h"

#if TKVHOST_HAS_PLATFORM
#include <CoreServices/CoreServices.h>
#endif

namespace host {

namespace {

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

}  // namespace

void RegisterFolderItemClass(Host &host, Host::State &state) {
    static REALproperty properties[] = {
        {0, "NativePath", "String", kPropertyFlags, kDirectFieldAccessor, kDirectFieldAccessor, 0, 0, 0, 0},
    };
    static REALmethodDefinition methods[] = {
        {Fn(&FolderItemName), nullptr, "Name as string", kMethodFlags},
        {Fn(&FolderItemExists), nullptr, "Exists as boolean", kMethodFlags},
        {Fn(&FolderItemPath), nullptr, "AbsolutePath as string", kMethodFlags},
    };
    auto record = std::make_unique<REALclassDefinition>();
    *record = {};
    record->version = kRecordVersion;
    record->name = "FolderItem";
    record->dataSize = 16;
    record->properties = properties;
    record->propertyCount = 1;
    record->methods = methods;
    record->methodCount = 3;
    record->flags = kClassFlags;
    state.ownRecords.push_back(std::move(record));
    host.RegisterHostClass(state.ownRecords.back().get());
}

Value MakeFolderItem(Host &host, std::string_view path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(std::string(path)), error);
    if (error || path.empty()) return Value();
    std::string text = absolute.lexically_normal().string();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    Value item = Value::AdoptObject(host.NewInstance("FolderItem"));
    host.Set(item, "NativePath", host.String(text));
    return item;
}

#if TKVHOST_HAS_PLATFORM

namespace {

REALobject ItemForPath(const std::string &path) {
    Value item = MakeFolderItem(Host::Instance(), path);
    REALobject o = item.AsObject();
    if (o) LockObject(TheState(), o);
    return o;  // one reference for the caller
}

std::string PathOfRef(const FSRef *ref) {
    UInt8 buffer[4096];
    if (FSRefMakePath(ref, buffer, sizeof buffer) != noErr) return "";
    return reinterpret_cast<const char *>(buffer);
}

}  // namespace

REALobject FolderItemFromFSSpecRecord(const void *fsSpec) {
    if (!fsSpec) return nullptr;
    FSRef ref;
    if (FSpMakeFSRef(static_cast<const FSSpec *>(fsSpec), &ref) != noErr) return nullptr;
    std::string path = PathOfRef(&ref);
    return path.empty() ? nullptr : ItemForPath(path);
}

bool FSSpecFromFolderItemPath(void *fsSpecOut, REALobject item) {
    if (!fsSpecOut || !item) return false;
    std::string path = Host::Instance().PathOf(item);
    FSRef ref;
    if (FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr) != noErr) return false;
    return FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, static_cast<FSSpec *>(fsSpecOut), nullptr) == noErr;
}

// Without a name buffer: the item's own reference (it must exist). With one: the parent's
// reference and the leaf name, which also describes an item that does not exist yet.
bool FSRefFromFolderItemPath(REALobject item, void *fsRefOut, void *leafNameOut) {
    if (!fsRefOut || !item) return false;
    std::string path = Host::Instance().PathOf(item);
    auto *ref = static_cast<FSRef *>(fsRefOut);
    if (!leafNameOut) return FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), ref, nullptr) == noErr;
    std::filesystem::path p(path);
    if (!p.has_parent_path() || p == p.root_path()) return false;
    std::string parent = p.parent_path().string();
    if (FSPathMakeRef(reinterpret_cast<const UInt8 *>(parent.c_str()), ref, nullptr) != noErr) return false;
    std::string utf16;
    if (!ConvertBytes(p.filename().string(), kEncodingUTF8, kEncodingUTF16, utf16)) return false;
    auto *name = static_cast<HFSUniStr255 *>(leafNameOut);
    size_t units = utf16.size() / 2;
    if (units > 255) return false;
    name->length = static_cast<UInt16>(units);
    std::memcpy(name->unicode, utf16.data(), units * 2);
    return true;
}

REALobject FolderItemFromParentRef(const void *parentFSRef, const void *leafName) {
    if (!parentFSRef || !leafName) return nullptr;
    auto *name = static_cast<const HFSUniStr255 *>(leafName);
    if (name->length == 0 || name->length > 255) return nullptr;
    std::string parent = PathOfRef(static_cast<const FSRef *>(parentFSRef));
    if (parent.empty()) return nullptr;
    std::string leaf;
    if (!ConvertBytes(std::string_view(reinterpret_cast<const char *>(name->unicode), name->length * 2u),
                      kEncodingUTF16, kEncodingUTF8, leaf))
        return nullptr;
    if (leaf.find('/') != std::string::npos) return nullptr;
    return ItemForPath(parent + (parent == "/" ? "" : "/") + leaf);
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
