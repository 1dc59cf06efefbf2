// File Manager references over the real file system. An FSRef names an entry in a process-wide
// table of canonical absolute paths (magic + index in `hidden`); a folder's id in FSSpec and
// FSCatalogInfo is derived from its index, the root folder being 2 and its parent 1, as on HFS.
#include <CoreServices/CoreServices.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "../foundation/FoundationPrivate.h"

namespace platform {
namespace {

constexpr UInt32 kRefMagic = 0x544B5646;  // 'TKVF'
constexpr SInt16 kVolumeRefNum = -100;
constexpr UInt32 kRootID = 2;
constexpr UInt32 kRootParentID = 1;
constexpr UInt32 kFirstOtherID = 16;
const char *const kVolumeName = "Macintosh HD";

struct PathTable {
    std::vector<std::string> paths;
    std::unordered_map<std::string, UInt32> indexOf;
};

PathTable &Paths() {
    static auto *table = new PathTable;
    return *table;
}

UInt32 Intern(const std::string &path) {
    PathTable &t = Paths();
    auto it = t.indexOf.find(path);
    if (it != t.indexOf.end()) return it->second;
    UInt32 index = UInt32(t.paths.size());
    t.paths.push_back(path);
    t.indexOf.emplace(path, index);
    return index;
}

UInt32 NodeID(UInt32 index) { return Paths().paths[index] == "/" ? kRootID : index + kFirstOtherID; }

bool PathForNodeID(UInt32 id, std::string &path) {
    if (id == kRootID) {
        path = "/";
        return true;
    }
    if (id < kFirstOtherID || id - kFirstOtherID >= Paths().paths.size()) return false;
    path = Paths().paths[id - kFirstOtherID];
    return true;
}

void MakeRef(UInt32 index, FSRef *ref) {
    std::memset(ref, 0, sizeof *ref);
    std::memcpy(ref->hidden, &kRefMagic, 4);
    std::memcpy(ref->hidden + 4, &index, 4);
}

bool ReadRef(const FSRef *ref, std::string &path) {
    if (!ref) return false;
    UInt32 magic, index;
    std::memcpy(&magic, ref->hidden, 4);
    std::memcpy(&index, ref->hidden + 4, 4);
    if (magic != kRefMagic || index >= Paths().paths.size()) return false;
    path = Paths().paths[index];
    return true;
}

bool Canonical(const std::string &path, std::string &out, bool *isDirectory) {
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) return false;
    struct stat st;
    if (stat(resolved, &st) != 0) return false;
    if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
    out = resolved;
    return true;
}

std::string ParentOf(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string LeafOf(const std::string &path) {
    return path == "/" ? kVolumeName : path.substr(path.rfind('/') + 1);
}

// FSSpec names are Mac Roman Pascal strings of at most 63 bytes.
bool PascalName(const std::string &utf8, Str63 out) {
    std::string bytes;
    if (!EncodeText(FromUTF8(utf8), kCFStringEncodingMacRoman, bytes) || bytes.size() > 63) return false;
    out[0] = static_cast<unsigned char>(bytes.size());
    std::memcpy(out + 1, bytes.data(), bytes.size());
    return true;
}

bool NameFromPascal(ConstStr255Param name, std::string &utf8) {
    std::u16string text;
    if (!DecodeBytes(name + 1, name[0], kCFStringEncodingMacRoman, false, text)) return false;
    utf8 = ToUTF8(text);
    return true;
}

// A name inside a folder is one component: never "." or "..", and without a slash or a NUL.
bool IsOneName(const std::string &leaf) {
    return leaf != "." && leaf != ".." && leaf.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

OSStatus RefForPath(const std::string &path, FSRef *ref, Boolean *isDirectory) {
    std::string canonical;
    bool directory = false;
    if (!Canonical(path, canonical, &directory)) return fnfErr;
    if (ref) MakeRef(Intern(canonical), ref);
    if (isDirectory) *isDirectory = directory;
    return noErr;
}

}  // namespace
}  // namespace platform

using namespace platform;

extern "C" {

OSStatus FSPathMakeRef(const UInt8 *path, FSRef *ref, Boolean *isDirectory) {
    if (!path || !ref) return paramErr;
    return RefForPath(reinterpret_cast<const char *>(path), ref, isDirectory);
}

OSStatus FSRefMakePath(const FSRef *ref, UInt8 *path, UInt32 maxPathSize) {
    std::string p;
    if (!ReadRef(ref, p)) return nsvErr;
    if (!path || p.size() + 1 > maxPathSize) return paramErr;
    std::memcpy(path, p.c_str(), p.size() + 1);
    return noErr;
}

OSErr FSGetCatalogInfo(const FSRef *ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo *catalogInfo,
                       HFSUniStr255 *outName, FSSpec *fsSpec, FSRef *parentRef) {
    std::string path;
    if (!ReadRef(ref, path)) return nsvErr;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return fnfErr;
    UInt32 index = Paths().indexOf.at(path);
    bool isRoot = path == "/";
    std::string parent = ParentOf(path);
    if (catalogInfo && whichInfo != kFSCatInfoNone) {
        std::memset(catalogInfo, 0, sizeof *catalogInfo);
        if (whichInfo & kFSCatInfoNodeFlags) catalogInfo->nodeFlags = S_ISDIR(st.st_mode) ? kFSNodeIsDirectoryMask : 0;
        if (whichInfo & kFSCatInfoVolume) catalogInfo->volume = kVolumeRefNum;
        if (whichInfo & kFSCatInfoParentDirID) catalogInfo->parentDirID = isRoot ? kRootParentID : NodeID(Intern(parent));
        if (whichInfo & kFSCatInfoNodeID) catalogInfo->nodeID = NodeID(index);
    }
    if (outName) {
        // The name as the disk holds it, so that it names the item again. (HFS Plus would hold
        // it decomposed; this file system holds whatever form it was created in.) A name of at
        // most 255 bytes has at most 255 UTF-16 units.
        std::string leaf = LeafOf(path);
        std::u16string name;
        if (!DecodeBytes(reinterpret_cast<const unsigned char *>(leaf.data()), leaf.size(), kCFStringEncodingUTF8,
                         false, name) ||
            name.size() > 255)
            return paramErr;
        outName->length = UInt16(name.size());
        std::memcpy(outName->unicode, name.data(), name.size() * sizeof(UniChar));
    }
    if (fsSpec) {
        std::memset(fsSpec, 0, sizeof *fsSpec);
        fsSpec->vRefNum = kVolumeRefNum;
        fsSpec->parID = SInt32(isRoot ? kRootParentID : NodeID(Intern(parent)));
        if (!PascalName(LeafOf(path), fsSpec->name)) return paramErr;
    }
    if (parentRef) {
        if (isRoot) std::memset(parentRef, 0, sizeof *parentRef);
        else MakeRef(Intern(parent), parentRef);
    }
    return noErr;
}

OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec *fileSpec) {
    if (!fileSpec) return paramErr;
    if (vRefNum != kVolumeRefNum && vRefNum != 0) return nsvErr;
    std::string folder;
    if (dirID == SInt32(kRootParentID)) {
        folder = "";
    } else if (!PathForNodeID(UInt32(dirID), folder)) {
        return dirNFErr;
    }
    std::string leaf;
    if (fileName && fileName[0] && !NameFromPascal(fileName, leaf)) return paramErr;
    if (!IsOneName(leaf)) return bdNamErr;
    std::memset(fileSpec, 0, sizeof *fileSpec);
    fileSpec->vRefNum = kVolumeRefNum;
    if (dirID == SInt32(kRootParentID)) {
        // The root folder, named by its volume name in the volume's parent.
        fileSpec->parID = SInt32(kRootParentID);
        PascalName(kVolumeName, fileSpec->name);
        return leaf.empty() || leaf == kVolumeName ? noErr : fnfErr;
    }
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dirNFErr;
    if (leaf.empty()) {
        // An empty name means the folder itself.
        FSRef ref;
        RefForPath(folder, &ref, nullptr);
        return FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, fileSpec, nullptr);
    }
    fileSpec->parID = dirID;
    PascalName(leaf, fileSpec->name);
    std::string full = folder == "/" ? "/" + leaf : folder + "/" + leaf;
    return stat(full.c_str(), &st) == 0 ? noErr : fnfErr;
}

OSErr FSpMakeFSRef(const FSSpec *source, FSRef *newRef) {
    if (!source || !newRef) return paramErr;
    if (source->vRefNum != kVolumeRefNum) return nsvErr;
    std::string leaf;
    if (!NameFromPascal(source->name, leaf)) return paramErr;
    if (!IsOneName(leaf)) return bdNamErr;
    if (source->parID == SInt32(kRootParentID)) {
        return leaf == kVolumeName ? OSErr(RefForPath("/", newRef, nullptr)) : OSErr(fnfErr);
    }
    std::string folder;
    if (!PathForNodeID(UInt32(source->parID), folder)) return dirNFErr;
    std::string full = folder == "/" ? "/" + leaf : folder + "/" + leaf;
    return OSErr(RefForPath(leaf.empty() ? folder : full, newRef, nullptr));
}

OSErr FSMakeFSRefUnicode(const FSRef *parentRef, UInt32 nameLength, const UniChar *name, CFStringEncoding, FSRef *newRef) {
    std::string folder;
    if (!ReadRef(parentRef, folder)) return nsvErr;
    if (!newRef || (!name && nameLength)) return paramErr;
    std::u16string units;
    if (nameLength) units.assign(reinterpret_cast<const char16_t *>(name), nameLength);
    std::string leaf;
    // A lone surrogate names nothing.
    if (!EncodeText(units, kCFStringEncodingUTF8, leaf) || leaf.empty() || !IsOneName(leaf)) return bdNamErr;
    std::string full = folder == "/" ? "/" + leaf : folder + "/" + leaf;
    return OSErr(RefForPath(full, newRef, nullptr));
}

int FSCompareFSRefs(const FSRef *ref1, const FSRef *ref2) {
    std::string a, b;
    if (!ReadRef(ref1, a) || !ReadRef(ref2, b)) return paramErr;
    return a == b ? noErr : errFSRefsDifferent;
}

}  // extern "C"
