// Host folder items, toolkit file URLs and paths, through the plug-in's file conversions, over a
// scratch folder of the real file system.
#include "BridgeFixture.h"

#include "bridge/Files.h"
#include "core/Strings.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace plugin_core_test {
namespace {

namespace fs = std::filesystem;

class FileBridge : public BridgeTest {
  protected:
    static void SetUpTestSuite() { PrepareUnitProcess(TKV_SIBLINGS_BUNDLE); }
    void SetUp() override {
        BridgeTest::SetUp();
        char pattern[] = "/tmp/tkv-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = fs::canonical(pattern).string();
        present_ = dir_ + "/present.txt";
        std::ofstream(present_) << "x";
    }
    void TearDown() override {
        fs::remove_all(dir_);
        BridgeTest::TearDown();
    }

    // What the scratch folder holds, every level down.
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto &entry : fs::recursive_directory_iterator(dir_)) names.insert(entry.path().string());
        return names;
    }
    // The path of a folder item the plug-in made, taking over its reference.
    std::string AdoptedItemPath(REALfolderItem item) {
        host::Value owned = host::Value::AdoptObject(item);
        return item ? host_.PathOf(item) : "(nil)";
    }
    // An autoreleased toolkit string of UTF-16 units.
    static id Autoreleased(CFStringRef s) {
        return Send(reinterpret_cast<id>(const_cast<__CFString *>(s)), "autorelease");
    }
    static id PathString(const std::u16string &units) { return Autoreleased(NewCFString(units)); }
    static id PathString(const std::string &utf8) {
        return Autoreleased(reinterpret_cast<CFStringRef>(NewString(utf8.c_str())));
    }
    static std::string URLText(CFURLRef url) { return url ? TextOf(CFURLGetString(url)) : "(nil)"; }

    std::string dir_, present_;
};

std::u16string UTF16(const std::string &utf8) {
    CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, utf8.c_str(), kCFStringEncodingUTF8);
    std::u16string units = UnitsOf(s);
    CFRelease(s);
    return units;
}

TEST_F(FileBridge, AnItemNotThereYetBecomesItsFolderURLWithTheLeafAndComesBackTheSame) {
    const std::set<std::string> before = Listing();
    host::Value item = host_.FolderItem(dir_ + "/new draft.txt");
    CFURLRef url = tkv::URLForFolderItem(item.AsObject());
    EXPECT_EQ(URLText(url), "file://" + dir_ + "/new%20draft.txt");
    EXPECT_EQ(AdoptedItemPath(tkv::FolderItemForURL(url)), dir_ + "/new draft.txt");
    if (url) CFRelease(url);

    EXPECT_EQ(TextOf(tkv::PathForFolderItem(item.AsObject())), dir_ + "/new draft.txt");
    EXPECT_EQ(AdoptedItemPath(tkv::FolderItemForPath(PathString(dir_ + "/new draft.txt"))), dir_ + "/new draft.txt");
    EXPECT_EQ(Listing(), before) << "nothing made on disk";
}

TEST_F(FileBridge, ExistingItemsGoByTheirOwnReference) {
    const std::string precomposed = dir_ + "/caf\u00e9.txt";  // as this file system keeps it
    std::ofstream(precomposed) << "x";
    fs::create_directory(dir_ + "/sub");
    const struct {
        std::string path, url;
    } cases[] = {
        {present_, "file://" + dir_ + "/present.txt"},
        {precomposed, "file://" + dir_ + "/caf%C3%A9.txt"},
        {dir_ + "/sub", "file://" + dir_ + "/sub/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        host::Value item = host_.FolderItem(c.path);
        CFURLRef url = tkv::URLForFolderItem(item.AsObject());
        EXPECT_EQ(URLText(url), c.url);
        host::Value back = host::Value::AdoptObject(tkv::FolderItemForURL(url));
        ASSERT_FALSE(back.IsNil());
        EXPECT_EQ(host_.PathOf(back.AsObject()), c.path);
        EXPECT_TRUE(host_.Get(back, "Exists").AsBoolean()) << "the item names the file itself";
        if (url) CFRelease(url);
        EXPECT_EQ(TextOf(tkv::PathForFolderItem(item.AsObject())), c.path);
        EXPECT_EQ(AdoptedItemPath(tkv::FolderItemForPath(PathString(c.path))), c.path);
    }
    EXPECT_EQ(tkv::PathForFolderItem(nullptr), nil);
    EXPECT_EQ(tkv::URLForFolderItem(nullptr), nullptr);
    EXPECT_EQ(tkv::FolderItemForURL(nullptr), nullptr);
    EXPECT_EQ(tkv::FolderItemForPath(nil), nullptr);
}

TEST_F(FileBridge, PrecomposedLeafNamesReachTheHostDecomposed) {
    const std::string decomposed = dir_ + "/cafe\u0301 cre\u0300me.txt";
    // Typed precomposed, as a path and as a URL; the item does not exist yet.
    EXPECT_EQ(AdoptedItemPath(tkv::FolderItemForPath(PathString(dir_ + "/caf\u00e9 cr\u00e8me.txt"))), decomposed);
    host::Value text = host_.String("file://" + dir_ + "/caf%C3%A9%20cr%C3%A8me.txt");
    id typed = tkv::NSURLForHostString(text.AsString());
    EXPECT_EQ(AdoptedItemPath(tkv::FolderItemForURL(reinterpret_cast<CFURLRef>(typed))), decomposed);

    // And from a folder item holding the precomposed name, its URL carries the decomposed one.
    host::Value item = host_.FolderItem(dir_ + "/caf\u00e9.txt");
    CFURLRef url = tkv::URLForFolderItem(item.AsObject());
    EXPECT_EQ(URLText(url), "file://" + dir_ + "/cafe%CC%81.txt");
    if (url) CFRelease(url);
}

TEST_F(FileBridge, LongLeafNamesAreCutTo255UnitsAndNeverInsideASurrogatePair) {
    const std::u16string face = u"\U0001F600";  // two units
    const struct {
        const char *what;
        std::u16string leaf;
        std::u16string kept;
    } cases[] = {
        {"300 units", std::u16string(300, u'a'), std::u16string(255, u'a')},
        {"255 units", std::u16string(255, u'b'), std::u16string(255, u'b')},
        {"a pair across the cut is left out whole", std::u16string(254, u'c') + face + u"tail",
         std::u16string(254, u'c')},
        {"a pair ending at the cut is kept", std::u16string(253, u'd') + face + u"tail",
         std::u16string(253, u'd') + face},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = AdoptedItemPath(tkv::FolderItemForPath(PathString(UTF16(dir_ + "/") + c.leaf)));
        ASSERT_EQ(path.compare(0, dir_.size() + 1, dir_ + "/"), 0) << path;
        EXPECT_EQ(UTF16(path.substr(dir_.size() + 1)), c.kept);
    }

    const struct {
        std::u16string text;
        CFIndex limit, kept;
    } cuts[] = {
        {u"abc", 5, 3}, {u"abc", 3, 3}, {u"abc", 2, 2}, {u"a" + face, 2, 1}, {u"a" + face, 3, 3}, {face, 1, 0},
        {u"", 5, 0},    {u"ab", 0, 0},
    };
    for (const auto &c : cuts) {
        CFStringRef s = NewCFString(c.text);
        EXPECT_EQ(tkv::UnitsWithin(s, c.limit), c.kept) << c.text.size() << " units within " << c.limit;
        CFRelease(s);
    }
}

TEST_F(FileBridge, AVolumeRootBecomesAFolderItemThroughItsFSSpec) {
    FSRef root;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>("/"), &root, nullptr), noErr);
    // Its folder and name would be an all-zero reference and the volume's name, which name
    // nothing: only the FSSpec route gives the root.
    EXPECT_EQ(AdoptedItemPath(tkv::FolderItemForFSRef(&root)), "/");
    EXPECT_EQ(AdoptedItemPath(tkv::FolderItemForPath(PathString(std::string("/")))), "/");
    host::Value item = host_.FolderItem("/");
    EXPECT_EQ(TextOf(tkv::PathForFolderItem(item.AsObject())), "/");
}

TEST_F(FileBridge, BadPathsGiveNilAndMakeNothing) {
    fs::create_directory(dir_ + "/sub");
    const std::set<std::string> before = Listing();
    const std::u16string folder = UTF16(dir_);
    const struct {
        const char *what;
        std::u16string path;
    } cases[] = {
        {"empty", u""},
        {"relative", u"sub/leaf.txt"},
        {"relative to a folder that exists here", u"."},
        {"a missing folder", folder + u"/missing/leaf.txt"},
        {"a missing folder's missing folder", folder + u"/missing/deeper/leaf.txt"},
        {"inside a file", folder + u"/present.txt/leaf.txt"},
        {"a NUL in the leaf", folder + std::u16string(u"/sub/le\0af.txt", 14)},
        {"a NUL in the folder", folder + std::u16string(u"/sub\0/leaf.txt", 14)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AdoptedItemPath(tkv::FolderItemForPath(PathString(c.path))), "(nil)");
    }
    EXPECT_EQ(Listing(), before) << "nothing made on disk";
}

TEST_F(FileBridge, BadURLsGiveNilAndMakeNothing) {
    fs::create_directory(dir_ + "/sub");
    const std::set<std::string> before = Listing();
    const std::string file = "file://" + dir_;
    const struct {
        const char *what;
        std::string text;
        bool isURL;  // a valid URL that names no folder item
    } cases[] = {
        {"spaces", file + "/sub/not escaped.txt", false},
        {"an invalid escape", file + "/sub/bad%zz.txt", false},
        {"a cut escape", file + "/sub/bad%4", false},
        {"relative", "sub/leaf.txt", true},
        {"not a file URL", "http://localhost" + dir_ + "/sub/leaf.txt", true},
        {"on another host", "file://elsewhere" + dir_ + "/sub/leaf.txt", true},
        {"a missing folder", file + "/missing/leaf.txt", true},
        {"an escaped slash in the leaf", file + "/sub/a%2Fb.txt", true},
        {"an escaped NUL in the leaf", file + "/sub/a%00b.txt", true},
        {"an escaped NUL in the folder", file + "/sub%00/leaf.txt", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        host::Value text = host_.String(c.text);
        id url = tkv::NSURLForHostString(text.AsString());
        EXPECT_EQ(url != nil, c.isURL);
        EXPECT_EQ(AdoptedItemPath(tkv::FolderItemForURL(reinterpret_cast<CFURLRef>(url))), "(nil)");
        EXPECT_EQ(host_.RefCount(text.AsString()), 1) << "the text is not consumed";
    }
    EXPECT_EQ(tkv::NSURLForHostString(nullptr), nil);
    EXPECT_EQ(tkv::URLForHostString(nullptr), nullptr);
    EXPECT_EQ(Listing(), before) << "nothing made on disk";
}

TEST_F(FileBridge, HostStringsBecomeURLsAsWritten) {
    const struct {
        std::string bytes;
        uint32_t tag;
        std::string url;
    } cases[] = {
        {"http://example.com/a%20b?q=1#top", tkv::kEncodingUTF8, "http://example.com/a%20b?q=1#top"},
        {"file:///tmp/x", tkv::kEncodingASCII, "file:///tmp/x"},
        {std::string("m\0a\0i\0l\0t\0o\0:\0x\0", 16), tkv::kEncodingUTF16, "mailto:x"},
    };
    for (const auto &c : cases) {
        host::Value text = host_.BuildString(c.bytes, c.tag);
        CFURLRef url = tkv::URLForHostString(text.AsString());
        EXPECT_EQ(URLText(url), c.url);
        EXPECT_EQ(TKVRetainCount(reinterpret_cast<id>(const_cast<__CFURL *>(url))), 1u) << "owned by the caller";
        if (url) CFRelease(url);
        id autoreleased = tkv::NSURLForHostString(text.AsString());
        EXPECT_EQ(TextOf(Send(autoreleased, "absoluteString")), c.url);
    }
}

}  // namespace
}  // namespace plugin_core_test
