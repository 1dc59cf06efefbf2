// Folder items and the file-system records bundles convert them through.
#include <CoreServices/CoreServices.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>

#include "HostTestSupport.h"

namespace {

using hosttest::Entry;
using hosttest::HostTest;
using host::Value;

class FolderItemTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        dir = std::filesystem::path(testing::TempDir()) / ("folders-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        existing = (dir / "present.txt").string();
        std::ofstream(existing) << "x";
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        HostTest::TearDown();
    }
    std::string PathOfRef(const FSRef &ref) {
        UInt8 buffer[4096];
        return FSRefMakePath(&ref, buffer, sizeof buffer) == noErr ? reinterpret_cast<char *>(buffer) : "(invalid)";
    }
    std::string PathOfItem(REALobject item) { return item ? host.PathOf(item) : "(nil)"; }

    std::filesystem::path dir;
    std::string existing;
    REALFSRefFromFolderItemProc toRef = Entry<REALFSRefFromFolderItemProc>("REALFSRefFromFolderItem");
    REALFolderItemFromParentFSRefProc fromParent =
        Entry<REALFolderItemFromParentFSRefProc>("REALFolderItemFromParentFSRef");
};

TEST_F(FolderItemTest, ExistingItemGivesItsOwnReference) {
    Value item = host.FolderItem(existing);
    FSRef ref;
    ASSERT_TRUE(toRef(item.AsObject(), &ref, nullptr));
    EXPECT_EQ(PathOfRef(ref), existing);
    Value missing = host.FolderItem((dir / "absent.txt").string());
    EXPECT_FALSE(toRef(missing.AsObject(), &ref, nullptr)) << "a missing item has no reference of its own";
}

TEST_F(FolderItemTest, MissingItemIsDescribedByParentAndLeafNameAndComesBack) {
    std::string leafUTF8 = "caf\xC3\xA9 new.txt";
    Value item = host.FolderItem((dir / leafUTF8).string());
    FSRef parent;
    HFSUniStr255 leaf{};
    ASSERT_TRUE(toRef(item.AsObject(), &parent, &leaf));
    EXPECT_EQ(PathOfRef(parent), dir.string());
    ASSERT_EQ(leaf.length, 12);
    EXPECT_EQ(leaf.unicode[3], 0xE9);
    Value back = Value::AdoptObject(fromParent(&parent, &leaf));
    EXPECT_EQ(PathOfItem(back.AsObject()), (dir / leafUTF8).string());
}

TEST_F(FolderItemTest, ParentAndLeafNameCoverEveryItemButTheRoot) {
    FSRef parent;
    HFSUniStr255 leaf{};
    ASSERT_TRUE(toRef(host.FolderItem(existing).AsObject(), &parent, &leaf)) << "an existing item too";
    EXPECT_EQ(PathOfRef(parent), dir.string());
    EXPECT_EQ(leaf.length, 11);
    EXPECT_FALSE(toRef(host.FolderItem("/").AsObject(), &parent, &leaf)) << "the root has no parent";
    EXPECT_FALSE(toRef(host.FolderItem(existing + "/x").AsObject(), &parent, &leaf)) << "a file holds nothing";
    ASSERT_TRUE(toRef(host.FolderItem((dir / std::string(255, 'n')).string()).AsObject(), &parent, &leaf));
    EXPECT_EQ(leaf.length, 255);
}

TEST_F(FolderItemTest, LeafNamesThatAreNotOneNameGiveNil) {
    FSRef parent, file;
    HFSUniStr255 leaf{};
    ASSERT_TRUE(toRef(host.FolderItem((dir / "x").string()).AsObject(), &parent, &leaf));
    ASSERT_TRUE(toRef(host.FolderItem(existing).AsObject(), &file, nullptr));
    const std::u16string names[] = {u".", u"..", u"a/b", std::u16string(u"a\0b", 3), u"\xD800x"};
    for (const std::u16string &name : names) {
        leaf.length = UInt16(name.size());
        std::memcpy(leaf.unicode, name.data(), name.size() * 2);
        EXPECT_EQ(fromParent(&parent, &leaf), nullptr) << name.size() << " units";
    }
    leaf.length = 1;
    leaf.unicode[0] = 'x';
    EXPECT_EQ(fromParent(&file, &leaf), nullptr) << "a file is no folder";
    FSRef zero{};
    EXPECT_EQ(fromParent(&zero, &leaf), nullptr);
    leaf.length = 256;
    EXPECT_EQ(fromParent(&parent, &leaf), nullptr) << "longer than a leaf name record";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "nothing made on disk";
}

TEST_F(FolderItemTest, BadParentsAndNamesGiveNil) {
    FSRef parent;
    HFSUniStr255 leaf{};
    Value item = host.FolderItem((dir / "nowhere" / "file").string());
    EXPECT_FALSE(toRef(item.AsObject(), &parent, &leaf)) << "the parent does not exist";
    ASSERT_TRUE(toRef(host.FolderItem(existing).AsObject(), &parent, &leaf));
    leaf.length = 0;
    EXPECT_EQ(fromParent(&parent, &leaf), nullptr);
    leaf.length = 1;
    leaf.unicode[0] = '/';
    EXPECT_EQ(fromParent(&parent, &leaf), nullptr) << "a leaf name is one component";
    EXPECT_EQ(fromParent(nullptr, &leaf), nullptr);
}

TEST_F(FolderItemTest, FSSpecRouteRoundTripsExistingItemsItemsNotThereYetAndTheRoot) {
    auto toSpec = Entry<REALFSSpecFromFolderItemProc>("REALFSSpecFromFolderItem");
    auto fromSpec = Entry<FolderItemFromFSSpecProc>("FolderItemFromFSSpec");
    const std::string paths[] = {existing, (dir / "absent \xC3\xA9.txt").string(), dir.string(), "/"};
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        FSSpec fsSpec{};
        ASSERT_TRUE(toSpec(&fsSpec, host.FolderItem(path).AsObject()));
        Value back = Value::AdoptObject(fromSpec(&fsSpec));
        EXPECT_EQ(PathOfItem(back.AsObject()), path);
    }
    EXPECT_EQ(std::filesystem::exists(dir / "absent \xC3\xA9.txt"), false) << "nothing made on disk";
}

TEST_F(FolderItemTest, FSSpecRouteRefusesItemsWithoutAFolderOrASpecName) {
    auto toSpec = Entry<REALFSSpecFromFolderItemProc>("REALFSSpecFromFolderItem");
    auto fromSpec = Entry<FolderItemFromFSSpecProc>("FolderItemFromFSSpec");
    FSSpec fsSpec{};
    EXPECT_FALSE(toSpec(&fsSpec, host.FolderItem((dir / "nowhere" / "file").string()).AsObject()));
    EXPECT_FALSE(toSpec(&fsSpec, host.FolderItem(existing + "/inside-a-file").AsObject()));
    EXPECT_FALSE(toSpec(&fsSpec, host.FolderItem((dir / std::string(64, 'n')).string()).AsObject()))
        << "longer than an FSSpec's 63-byte name";
    EXPECT_FALSE(toSpec(&fsSpec, host.FolderItem((dir / "\xE2\x82\xAC\xE2\x98\x83").string()).AsObject()))
        << "a name with no Mac Roman form";

    ASSERT_TRUE(toSpec(&fsSpec, host.FolderItem((dir / "later").string()).AsObject()));
    FSSpec bad = fsSpec;
    bad.parID = 0x7FFFFFF0;
    EXPECT_EQ(fromSpec(&bad), nullptr) << "no folder with that id";
    const char *names[] = {"\x01/", "\x01.", "\x02..", "\x03" "a\0b"};
    for (const char *name : names) {
        bad = fsSpec;
        std::memcpy(bad.name, name, size_t(name[0]) + 1);
        EXPECT_EQ(fromSpec(&bad), nullptr) << name + 1;
    }
    EXPECT_EQ(fromSpec(nullptr), nullptr);
}

TEST_F(FolderItemTest, ItemsAnswerNameExistenceAndPath) {
    Value item = host.FolderItem(dir.string() + "/./present.txt");
    EXPECT_EQ(host.PathOf(item.AsObject()), existing);
    EXPECT_EQ(host.Text(host.Get(item, "Name").AsString()), "present.txt");
    EXPECT_EQ(host.Text(host.Get(item, "AbsolutePath").AsString()), existing);
    EXPECT_TRUE(host.Get(item, "Exists").AsBoolean());
    EXPECT_FALSE(host.Get(host.FolderItem((dir / "absent").string()), "Exists").AsBoolean());
    EXPECT_THROW(host.PathOf(NewBase(0).AsObject()), host::CallError);
    hosttest::TakeLog();
    EXPECT_TRUE(host.FolderItem("").IsNil());
    EXPECT_TRUE(host.FolderItem(existing + std::string("\0x", 2)).IsNil()) << "the path would end early";
}

TEST_F(FolderItemTest, ParentAndChildWalkTheTreeWhetherOrNotItemsExist) {
    Value folder = host.FolderItem(dir.string());
    Value child = host.Call(folder, "Child", {host.String("not-yet.txt")});
    EXPECT_EQ(PathOfItem(child.AsObject()), (dir / "not-yet.txt").string());
    EXPECT_FALSE(host.Get(child, "Exists").AsBoolean());
    Value grandchild = host.Call(child, "Child", {host.String("deeper")});
    EXPECT_EQ(PathOfItem(grandchild.AsObject()), (dir / "not-yet.txt" / "deeper").string());
    Value parent = host.Get(grandchild, "Parent");
    EXPECT_EQ(PathOfItem(parent.AsObject()), (dir / "not-yet.txt").string());
    EXPECT_EQ(PathOfItem(host.Get(parent, "Parent").AsObject()), dir.string());
    EXPECT_EQ(PathOfItem(host.Get(host.FolderItem("/tmp"), "Parent").AsObject()), "/");
    EXPECT_TRUE(host.Get(host.FolderItem("/"), "Parent").IsNil());
    EXPECT_EQ(PathOfItem(host.Call(host.FolderItem("/"), "Child", {host.String("tmp")}).AsObject()), "/tmp");
    for (const std::string &name : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                    std::string("a\0b", 3)}) {
        EXPECT_TRUE(host.Call(folder, "Child", {host.String(name)}).IsNil()) << name;
    }
    EXPECT_TRUE(host.Call(folder, "Child", {Value()}).IsNil()) << "a nil name";
}

}  // namespace
