// Where the host gives no file-system references for its folder items, the file conversions
// fall back on FSSpec records in the order they try them. The host withholds its reference
// entries before any call has resolved them, so this runs in a process of its own.
#include "BridgeFixture.h"

#include "bridge/Files.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace plugin_core_test {
namespace {

namespace fs = std::filesystem;

std::string AdoptedItemPath(REALfolderItem item) {
    host::Value owned = host::Value::AdoptObject(item);
    return item ? host::Host::Instance().PathOf(item) : "(nil)";
}

std::string URLText(CFURLRef url) {
    std::string text = url ? TextOf(CFURLGetString(url)) : "(nil)";
    if (url) CFRelease(url);
    return text;
}

TEST(FileFallbacks, WithoutReferencesFromTheHostItemsGoByTheirFSSpec) {
    PrepareUnitProcess(TKV_SIBLINGS_BUNDLE);
    host::Host &h = host::Host::Instance();
    char pattern[] = "/tmp/tkv-fallback-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = fs::canonical(pattern).string();
    const std::string present = dir + "/present.txt";
    std::ofstream(present) << "x";
    FSRef fileRef, rootRef;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(present.c_str()), &fileRef, nullptr), noErr);
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>("/"), &rootRef, nullptr), noErr);
    const LiveCounts before = LiveCounts::Now();
    {
        id pool = NewObject("NSAutoreleasePool");
        h.Withhold("REALFSRefFromFolderItem");
        h.Withhold("REALFolderItemFromParentFSRef");
        host::Value item = h.FolderItem(present);
        host::Value missing = h.FolderItem(dir + "/missing.txt");

        EXPECT_EQ(URLText(tkv::URLForFolderItem(item.AsObject())), "file://" + present);
        EXPECT_EQ(TextOf(tkv::PathForFolderItem(item.AsObject())), present);
        EXPECT_EQ(URLText(tkv::URLForFolderItem(missing.AsObject())), "(nil)")
            << "an FSSpec names the item, but no reference can be made for what is not there";
        EXPECT_EQ(AdoptedItemPath(tkv::FolderItemForFSRef(&rootRef)), "/");
        EXPECT_EQ(AdoptedItemPath(tkv::FolderItemForFSRef(&fileRef)), "(nil)")
            << "the folder and name were found, so the host's answer for them is the answer";

        h.UnwithholdAll();
        EXPECT_EQ(URLText(tkv::URLForFolderItem(missing.AsObject())), "file://" + dir + "/missing.txt");
        EXPECT_EQ(AdoptedItemPath(tkv::FolderItemForFSRef(&fileRef)), present);
        Send<void>(pool, "drain");
    }
    EXPECT_EQ(LiveCounts::Now(), before) << "everything made on these paths is given back";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace plugin_core_test
