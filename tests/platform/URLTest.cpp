// NSURL / CFURL: file URLs from paths and references, path components, string validation.
#include <CoreServices/CoreServices.h>
#include <gmock/gmock.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "Support.h"

namespace {

class URLTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        char pattern[] = "/tmp/tkv-url-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        char resolved[4096];
        ASSERT_NE(realpath(pattern, resolved), nullptr);
        dir_ = resolved;
        file_ = dir_ + "/a b\xC3\xA9.txt";
        std::FILE *f = std::fopen(file_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    void TearDown() override {
        unlink(file_.c_str());
        rmdir(dir_.c_str());
        PlatformTest::TearDown();
    }
    std::string dir_, file_;
};

std::string Str(CFStringRef s) {
    std::string text = s ? Text(s) : "(NULL)";
    if (s) CFRelease(s);
    return text;
}

TEST_F(URLTest, FileURLsRoundTripThroughReferencesAndPaths) {
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(file_.c_str()), &ref, nullptr), noErr);
    CFURLRef url = CFURLCreateFromFSRef(nullptr, &ref);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(Text(CFURLGetString(url)), "file://" + dir_ + "/a%20b%C3%A9.txt") << "escaped";
    EXPECT_EQ(Str(CFURLCopyFileSystemPath(url, kCFURLPOSIXPathStyle)), file_);
    EXPECT_EQ(Str(CFURLCopyLastPathComponent(url)), "a b\xC3\xA9.txt");

    FSRef back;
    ASSERT_TRUE(CFURLGetFSRef(url, &back));
    EXPECT_EQ(FSCompareFSRefs(&back, &ref), noErr);

    CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(nullptr, url);
    EXPECT_EQ(Text(CFURLGetString(parent)), "file://" + dir_ + "/");
    EXPECT_EQ(Str(CFURLCopyFileSystemPath(parent, kCFURLPOSIXPathStyle)), dir_);

    CFURLRef missing = CFURLCreateCopyAppendingPathComponent(nullptr, parent, CFSTR("new file"), false);
    EXPECT_EQ(Text(CFURLGetString(missing)), "file://" + dir_ + "/new%20file");
    EXPECT_FALSE(CFURLGetFSRef(missing, &back)) << "no reference for an item that does not exist";
    CFURLRef folder = CFURLCreateCopyAppendingPathComponent(nullptr, parent, CFSTR("sub"), true);
    EXPECT_EQ(Text(CFURLGetString(folder)), "file://" + dir_ + "/sub/");

    for (CFURLRef u : {url, parent, missing, folder}) CFRelease(u);
}

TEST_F(URLTest, NSURLFileURLWithPathMarksFoldersAndAnswersItsPath) {
    id path = AsId(CFStringCreateWithCString(nullptr, dir_.c_str(), kCFStringEncodingUTF8));
    id url = objc::Send<id, id>(Cls("NSURL"), Sel("fileURLWithPath:"), path);
    EXPECT_EQ(Text(objc::Send<id>(url, Sel("absoluteString"))), "file://" + dir_ + "/");
    EXPECT_EQ(Text(objc::Send<id>(url, Sel("path"))), dir_);
    EXPECT_TRUE(objc::Send<BOOL>(url, Sel("isFileURL")));
    CFRelease(path);
}

TEST_F(URLTest, StringsThatAreNotURLsGiveNULL) {
    struct Case {
        const char *text;
        bool valid;
    };
    const Case cases[] = {
        {"http://example.com/a?b=c#d", true},
        {"relative/path", true},
        {"mailto:someone@example.com", true},
        {"a:b", true},
        {"http://[::1]:8080/x", true},
        {"http://user:pw@host:80/", true},
        {"file:///tmp/a%20b%C3%A9", true},
        {"?q=1#f/?", true},
        {"not a url", false},
        {"http://exa mple.com", false},
        {"bad%zzescape", false},
        {"cut%4", false},
        {"cut%", false},
        {"", false},
        {"x<y>", false},
        {"caf\xC3\xA9", false},
        {"tab\there", false},
        {"a#b#c", false},
        {"1a:b", false},
        {":x", false},
        {"path/[x]", false},
        {"http://host/?a[]=1", false},
        {"http://ho[st/", false},
        {"http://host:8o/", false},
        {"http://a#b[c]", false},
    };
    for (const Case &c : cases) {
        CFStringRef text = CFStringCreateWithCString(nullptr, c.text, kCFStringEncodingUTF8);
        CFURLRef url = CFURLCreateWithString(nullptr, text, nullptr);
        EXPECT_EQ(url != nullptr, c.valid) << c.text;
        if (url) {
            EXPECT_EQ(Text(CFURLGetString(url)), c.text);
            CFRelease(url);
        }
        CFRelease(text);
    }
    EXPECT_EQ(CFURLCreateWithString(nullptr, nullptr, nullptr), nullptr);
    CFURLRef web = CFURLCreateWithString(nullptr, CFSTR("http://example.com/dir/page.html?q=1"), nullptr);
    EXPECT_EQ(Str(CFURLCopyFileSystemPath(web, kCFURLPOSIXPathStyle)), "/dir/page.html");
    EXPECT_EQ(Str(CFURLCopyLastPathComponent(web)), "page.html");
    CFURLRef slash = CFURLCreateWithString(nullptr, CFSTR("file:///a/b%2Fc%20d"), nullptr);
    EXPECT_EQ(Str(CFURLCopyLastPathComponent(slash)), "b/c d") << "an escaped slash is part of the name";
    CFRelease(slash);
    CFRelease(web);
}

TEST_F(URLTest, OnlyLocalFileURLsWithAbsolutePathsReachTheFileSystem) {
    // Each of these would name the existing folder if its text were read loosely.
    const std::string cases[] = {
        "file://" + dir_ + "%00/ignored",
        "file://elsewhere" + dir_,
        "http://localhost" + dir_,
        "file:relative/path",
    };
    for (const std::string &text : cases) {
        CFStringRef s = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
        CFURLRef url = CFURLCreateWithString(nullptr, s, nullptr);
        CFRelease(s);
        ASSERT_NE(url, nullptr) << text;
        FSRef ref;
        EXPECT_FALSE(CFURLGetFSRef(url, &ref)) << text;
        CFRelease(url);
    }
    for (const std::string &text : {"file://localhost" + dir_, "FILE://" + dir_, "file:" + dir_}) {
        CFStringRef s = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
        CFURLRef url = CFURLCreateWithString(nullptr, s, nullptr);
        CFRelease(s);
        FSRef ref;
        EXPECT_TRUE(url && CFURLGetFSRef(url, &ref)) << text;
        if (url) CFRelease(url);
    }
}

TEST_F(URLTest, AReferenceWhoseItemHasGoneGivesNoURL) {
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8 *>(file_.c_str()), &ref, nullptr), noErr);
    ASSERT_EQ(unlink(file_.c_str()), 0);
    EXPECT_EQ(CFURLCreateFromFSRef(nullptr, &ref), nullptr);
    std::fclose(std::fopen(file_.c_str(), "w"));
    CFURLRef url = CFURLCreateFromFSRef(nullptr, &ref);
    EXPECT_NE(url, nullptr) << "the path is there again";
    if (url) CFRelease(url);
}

}  // namespace
