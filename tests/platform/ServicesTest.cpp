// CoreServices (Gestalt, file references) and Carbon (window references, ExitToShell).
#include <Carbon/Carbon.h>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Support.h"

namespace {

// ---------- Gestalt ----------

constexpr OSType kProbeSelector = 0x544B5670;  // 'TKVp'

TEST(Gestalt, ValuesAreSharedWithSeparatelyLoadedBundles) {
    void *peer = dlopen(TKV_GESTALT_PEER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(peer, nullptr) << dlerror();
    auto publish = reinterpret_cast<OSErr (*)(OSType, SInt32)>(dlsym(peer, "PeerPublish"));
    auto read = reinterpret_cast<OSErr (*)(OSType, SInt32 *)>(dlsym(peer, "PeerRead"));
    ASSERT_TRUE(publish && read);

    SInt32 value = 7;
    EXPECT_EQ(Gestalt(kProbeSelector, &value), gestaltUndefSelectorErr);
    EXPECT_EQ(value, 7) << "untouched for an unknown selector";
    EXPECT_EQ(publish(kProbeSelector, 0x1234), noErr);
    EXPECT_EQ(Gestalt(kProbeSelector, &value), noErr);
    EXPECT_EQ(value, 0x1234) << "the bundle's value is seen here";

    EXPECT_EQ(SetGestaltValue(kProbeSelector, 99), noErr);
    EXPECT_EQ(read(kProbeSelector, &value), noErr);
    EXPECT_EQ(value, 99) << "and ours there";

    EXPECT_EQ(NewGestaltValue(kProbeSelector, 1), gestaltDupSelectorErr);
    EXPECT_EQ(DeleteGestaltValue(kProbeSelector), noErr);
    EXPECT_EQ(read(kProbeSelector, &value), gestaltUndefSelectorErr);
    EXPECT_EQ(DeleteGestaltValue(kProbeSelector), gestaltUndefSelectorErr);
    EXPECT_EQ(NewGestaltValue(kProbeSelector, 5), noErr);
    EXPECT_EQ(Gestalt(kProbeSelector, nullptr), paramErr);
    DeleteGestaltValue(kProbeSelector);
    dlclose(peer);
}

// ---------- file references ----------

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tkv-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        char resolved[4096];
        ASSERT_NE(realpath(pattern, resolved), nullptr);
        dir_ = resolved;
        file_ = dir_ + "/caf\xC3\xA9.txt";  // precomposed é
        std::FILE *f = std::fopen(file_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    void TearDown() override {
        unlink(file_.c_str());
        unlink((dir_ + "/later.txt").c_str());
        rmdir(dir_.c_str());
    }
    FSRef Ref(const std::string &path) {
        FSRef ref;
        EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(path.c_str()), &ref, nullptr), noErr) << path;
        return ref;
    }
    static std::string Path(const FSRef &ref) {
        UInt8 buf[4096];
        return FSRefMakePath(&ref, buf, sizeof buf) == noErr ? reinterpret_cast<char *>(buf) : "(error)";
    }
    std::string dir_, file_;
};

TEST_F(FilesTest, PathMakeRefNamesExistingItemsAndRefusesMissingOnes) {
    FSRef ref;
    Boolean isDirectory = true;
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(file_.c_str()), &ref, &isDirectory), noErr);
    EXPECT_FALSE(isDirectory);
    EXPECT_EQ(Path(ref), file_);
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(dir_.c_str()), &ref, &isDirectory), noErr);
    EXPECT_TRUE(isDirectory);
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>((dir_ + "/missing").c_str()), &ref, nullptr), fnfErr);
    EXPECT_EQ(FSPathMakeRef(nullptr, &ref, nullptr), paramErr);
    FSRef again = Ref(dir_ + "/./caf\xC3\xA9.txt");
    EXPECT_EQ(FSCompareFSRefs(&again, &(ref = Ref(file_))), noErr) << "one canonical path, one reference";
    FSRef other = Ref(dir_);
    EXPECT_EQ(FSCompareFSRefs(&other, &ref), errFSRefsDifferent);
}

TEST_F(FilesTest, CatalogInfoGivesFlagsStoredNameSpecAndParent) {
    FSRef ref = Ref(file_);
    FSCatalogInfo info;
    HFSUniStr255 name;
    FSSpec fileSpec;
    FSRef parent;
    ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags | kFSCatInfoNodeID, &info, &name, &fileSpec, &parent), noErr);
    EXPECT_EQ(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
    EXPECT_NE(info.nodeID, UInt32(fsRtDirID));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(name.unicode), name.length), u"caf\u00e9.txt")
        << "as the disk holds it, so that it names the file again";
    EXPECT_EQ(Path(parent), dir_);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(fileSpec.name + 1), fileSpec.name[0]), "caf\x8E.txt") << "Mac Roman";

    FSRef fromSpec;
    ASSERT_EQ(FSpMakeFSRef(&fileSpec, &fromSpec), noErr);
    EXPECT_EQ(FSCompareFSRefs(&fromSpec, &ref), noErr) << "the fileSpec leads back to the file";

    FSCatalogInfo dirInfo;
    ASSERT_EQ(FSGetCatalogInfo(&parent, kFSCatInfoNodeFlags | kFSCatInfoNodeID, &dirInfo, nullptr, nullptr, nullptr), noErr);
    EXPECT_EQ(dirInfo.nodeFlags & kFSNodeIsDirectoryMask, kFSNodeIsDirectoryMask);
    EXPECT_EQ(SInt32(dirInfo.nodeID), fileSpec.parID) << "the fileSpec's parent id is the folder's node id";
}

TEST_F(FilesTest, RootHasNodeIdTwoAndNoParent) {
    FSRef root = Ref("/");
    FSCatalogInfo info;
    FSRef parent;
    FSSpec fileSpec;
    ASSERT_EQ(FSGetCatalogInfo(&root, kFSCatInfoNodeID, &info, nullptr, &fileSpec, &parent), noErr);
    EXPECT_EQ(info.nodeID, UInt32(fsRtDirID));
    EXPECT_EQ(fileSpec.parID, fsRtParID);
    EXPECT_NE(FSGetCatalogInfo(&parent, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr), noErr)
        << "the root's parent reference is not valid";
    FSRef back;
    ASSERT_EQ(FSpMakeFSRef(&fileSpec, &back), noErr);
    EXPECT_EQ(Path(back), "/");
}

TEST_F(FilesTest, SpecForAMissingLeafInAnExistingFolderIsMadeWithFnfErr) {
    FSRef dirRef = Ref(dir_);
    FSCatalogInfo info;
    ASSERT_EQ(FSGetCatalogInfo(&dirRef, kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr), noErr);
    const unsigned char leaf[] = "\x09later.txt";
    FSSpec fileSpec;
    EXPECT_EQ(FSMakeFSSpec(0, SInt32(info.nodeID), leaf, &fileSpec), fnfErr);
    EXPECT_EQ(fileSpec.parID, SInt32(info.nodeID));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(fileSpec.name + 1), fileSpec.name[0]), "later.txt");
    FSRef ref;
    EXPECT_EQ(FSpMakeFSRef(&fileSpec, &ref), fnfErr) << "nothing to refer to yet";

    std::FILE *f = std::fopen((dir_ + "/later.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(FSMakeFSSpec(0, SInt32(info.nodeID), leaf, &fileSpec), noErr);
    ASSERT_EQ(FSpMakeFSRef(&fileSpec, &ref), noErr);
    EXPECT_EQ(Path(ref), dir_ + "/later.txt");

    EXPECT_EQ(FSMakeFSSpec(0, 0x7FFFFFF0, leaf, &fileSpec), dirNFErr) << "unknown folder id";
    FSRef unicode;
    const UniChar name[] = {'l', 'a', 't', 'e', 'r', '.', 't', 'x', 't'};
    EXPECT_EQ(FSMakeFSRefUnicode(&dirRef, 9, name, 0, &unicode), noErr);
    EXPECT_EQ(FSCompareFSRefs(&unicode, &ref), noErr);
    EXPECT_EQ(FSMakeFSRefUnicode(&dirRef, 3, name, 0, &unicode), fnfErr);
}

TEST_F(FilesTest, NamesThatAreNotOneNameInAFolderAreRefused) {
    FSRef dirRef = Ref(dir_);
    FSCatalogInfo info;
    FSSpec folderSpec;
    ASSERT_EQ(FSGetCatalogInfo(&dirRef, kFSCatInfoNodeID, &info, nullptr, &folderSpec, nullptr), noErr);
    // Read loosely, each would name the folder, its parent or its file.
    const std::string names[] = {".", "..", "/", "caf\x8E.txt/", std::string("caf\x8E.txt\0x", 10)};
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        unsigned char pascal[256] = {static_cast<unsigned char>(name.size())};
        std::memcpy(pascal + 1, name.data(), name.size());
        FSSpec fileSpec;
        EXPECT_EQ(FSMakeFSSpec(0, SInt32(info.nodeID), pascal, &fileSpec), bdNamErr);
        fileSpec.vRefNum = folderSpec.vRefNum;
        fileSpec.parID = SInt32(info.nodeID);
        std::memcpy(fileSpec.name, pascal, name.size() + 1);
        FSRef ref;
        EXPECT_EQ(FSpMakeFSRef(&fileSpec, &ref), bdNamErr);
        std::u16string units(name.begin(), name.end());
        const UniChar *chars = reinterpret_cast<const UniChar *>(units.data());
        EXPECT_EQ(FSMakeFSRefUnicode(&dirRef, UInt32(units.size()), chars, 0, &ref), bdNamErr);
    }
    FSRef ref;
    const UniChar lone[] = {0xD800};
    EXPECT_EQ(FSMakeFSRefUnicode(&dirRef, 1, lone, 0, &ref), bdNamErr);
    EXPECT_EQ(FSMakeFSRefUnicode(&dirRef, 0, nullptr, 0, &ref), bdNamErr);
}

TEST(FilesBadInput, InvalidReferencesAreRefused) {
    FSRef zero;
    std::memset(&zero, 0, sizeof zero);
    FSCatalogInfo info;
    EXPECT_NE(FSGetCatalogInfo(&zero, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr), noErr);
    EXPECT_NE(FSGetCatalogInfo(nullptr, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr), noErr);
    UInt8 buf[8];
    EXPECT_NE(FSRefMakePath(&zero, buf, sizeof buf), noErr);
    FSRef root;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>("/"), &root, nullptr), noErr);
    EXPECT_EQ(FSRefMakePath(&root, buf, 1), paramErr) << "buffer too small for \"/\" and its terminator";
    EXPECT_EQ(FSpMakeFSRef(nullptr, &root), paramErr);
}

// ---------- Carbon windows ----------

TEST(CarbonWindows, WindowReferencesCountTheirRetainsAndAreCountedLive) {
    long before = TKVLiveObjectCount("WindowRef");
    Rect bounds = {100, 50, 300, 450};
    WindowRef window = nullptr;
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &bounds, &window), noErr);
    EXPECT_EQ(TKVLiveObjectCount("WindowRef"), before + 1);
    EXPECT_EQ(GetWindowRetainCount(window), 1u);
    EXPECT_EQ(RetainWindow(window), noErr);
    EXPECT_EQ(GetWindowRetainCount(window), 2u);

    Rect content, structure;
    ASSERT_EQ(GetWindowBounds(window, kWindowContentRgn, &content), noErr);
    EXPECT_EQ(content.top, 100);
    EXPECT_EQ(content.left, 50);
    EXPECT_EQ(content.bottom, 300);
    EXPECT_EQ(content.right, 450);
    ASSERT_EQ(GetWindowBounds(window, kWindowStructureRgn, &structure), noErr);
    EXPECT_EQ(structure.top, 100 - 22) << "the title bar sits above the content";

    EXPECT_EQ(ReleaseWindow(window), noErr);
    EXPECT_EQ(TKVLiveObjectCount("WindowRef"), before + 1);
    EXPECT_EQ(ReleaseWindow(window), noErr);
    EXPECT_EQ(TKVLiveObjectCount("WindowRef"), before);
    EXPECT_EQ(GetWindowRetainCount(window), 0u);
    EXPECT_EQ(RetainWindow(window), errInvalidWindowRef) << "a released reference is refused, not touched";
    EXPECT_EQ(ReleaseWindow(nullptr), errInvalidWindowRef);
    EXPECT_EQ(CreateNewWindow(kDocumentWindowClass, 0, nullptr, &window), paramErr);
}

void AnnounceExit() {
    std::fprintf(stderr, "exit hook ran\n");
}
void TakeOverExit() { _exit(7); }

TEST(ExitToShellDeathTest, CallsTheHookThenEndsWithStatusZero) {
    TKVSetExitToShellHook(&AnnounceExit);
    EXPECT_EXIT(ExitToShell(), ::testing::ExitedWithCode(0), "exit hook ran");
    TKVSetExitToShellHook(&TakeOverExit);
    EXPECT_EXIT(ExitToShell(), ::testing::ExitedWithCode(7), "");
    TKVSetExitToShellHook(nullptr);
    EXPECT_EXIT(ExitToShell(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
