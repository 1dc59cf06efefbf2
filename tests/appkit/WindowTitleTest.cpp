// The window's title and the file it represents, the related objects it keeps, and the
// notification names the kit publishes for windows.
#include "AppKitTestSupport.h"

#include <objc/runtime.h>

namespace {

class WindowTitleTest : public AppKitTest {
protected:
    void SetUp() override {
        AppKitTest::SetUp();
        window_ = NewWindow(NSMakeRect(0, 0, 100, 100));
    }
    void TearDown() override {
        Msg(window_, "release");
        AppKitTest::TearDown();
    }
    id window_ = nil;
};

// The title shows the file's name, then the folder it is in.
TEST_F(WindowTitleTest, TheTitleWithARepresentedFileIsTheFilesNameThenItsFolder) {
    struct Case {
        const char *path;
        const char *title;
    };
    const Case cases[] = {
        {"/Users/me/Documents/file.txt", "file.txt  --  /Users/me/Documents"},
        {"/Users/me/Report.txt", "Report.txt  --  /Users/me"},
        {"/Users/me/Folder/", "Folder  --  /Users/me"},
        {"/Volumes/Disk/Sub Dir/naïve file", "naïve file  --  /Volumes/Disk/Sub Dir"},
        {"/etc", "etc  --  /"},
        {"relative/name", "name  --  relative"},
        {"plain", "plain"},
        {"/", "/"},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        Msg(window_, "setMiniwindowTitle:", Str("stale"));
        Msg(window_, "setTitleWithRepresentedFilename:", Str(c.path));
        EXPECT_EQ(Text(Msg<id>(window_, "title")), c.title);
        EXPECT_EQ(Text(Msg<id>(window_, "representedFilename")), c.path);
        EXPECT_EQ(Text(Msg<id>(window_, "miniwindowTitle")), c.title) << "the miniaturized title follows";
    }
    EXPECT_EQ(RaisedName([&] { Msg(window_, "setTitleWithRepresentedFilename:", (id)nil); }),
              "NSInvalidArgumentException");
}

TEST_F(WindowTitleTest, WithoutARepresentedFileThePathIsEmptyAndTheURLNil) {
    EXPECT_EQ(Text(Msg<id>(window_, "representedFilename")), "");
    EXPECT_EQ(Msg<id>(window_, "representedURL"), nil);
    Msg(window_, "setRepresentedFilename:", Str("/tmp/not-there-yet.txt"));
    EXPECT_EQ(Text(Msg<id>(window_, "representedFilename")), "/tmp/not-there-yet.txt")
        << "a file that does not exist yet is still the represented file";
    EXPECT_EQ(Text(Msg<id>(window_, "title")), "") << "setting the file leaves the title";
    Msg(window_, "setRepresentedFilename:", (id)nil);
    EXPECT_EQ(Text(Msg<id>(window_, "representedFilename")), "");
}

TEST_F(WindowTitleTest, TheRepresentedURLIsKeptAsGiven) {
    const char *texts[] = {"file:///Users/me/a%20b.txt", "http://example.com/path?q=1#top", "file://localhost/tmp/"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        id url = Msg<id>("NSURL", "URLWithString:", Str(text));
        ASSERT_NE(url, nil);
        Msg(window_, "setRepresentedURL:", url);
        EXPECT_EQ(Msg<id>(window_, "representedURL"), url);
        EXPECT_EQ(Text(Msg<id>(Msg<id>(window_, "representedURL"), "absoluteString")), text);
    }
    Msg(window_, "setRepresentedURL:", (id)nil);
    EXPECT_EQ(Msg<id>(window_, "representedURL"), nil);
}

TEST_F(WindowTitleTest, SettingTheTitleSetsTheMiniaturizedTitleToo) {
    Msg(window_, "setTitle:", Str("One"));
    Msg(window_, "setMiniwindowTitle:", Str("Mini"));
    EXPECT_EQ(Text(Msg<id>(window_, "miniwindowTitle")), "Mini");
    Msg(window_, "setTitle:", Str("Two"));
    EXPECT_EQ(Text(Msg<id>(window_, "miniwindowTitle")), "Two");
}

TEST_F(WindowTitleTest, RelatedObjectsMustBeOfTheirKindOrNil) {
    struct Case {
        const char *setter;
        const char *getter;
    };
    const Case cases[] = {
        {"setBackgroundColor:", "backgroundColor"},
        {"setColorSpace:", "colorSpace"},
        {"setMiniwindowImage:", "miniwindowImage"},
    };
    id notOne = Msg<id>("NSScreen", "mainScreen");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setter);
        id before = Msg<id>(window_, c.getter);
        EXPECT_EQ(RaisedName([&] { Msg(window_, c.setter, notOne); }), "NSInvalidArgumentException");
        EXPECT_EQ(Msg<id>(window_, c.getter), before);
        Msg(window_, c.setter, (id)nil);
    }
    EXPECT_EQ(Msg<id>(window_, "miniwindowImage"), nil);
    EXPECT_NE(Msg<id>(window_, "backgroundColor"), nil) << "nil puts the standard background back";
    EXPECT_EQ(Msg<id>(window_, "colorSpace"), Msg<id>("NSColorSpace", "genericRGBColorSpace"));

    Owned image(New("NSImage", "initWithSize:", NSMakeSize(8, 8)));
    Msg(window_, "setMiniwindowImage:", image);
    EXPECT_EQ(Msg<id>(window_, "miniwindowImage"), image);
}

TEST_F(WindowTitleTest, LevelAndAlphaPassUnchanged) {
    const NSInteger levels[] = {NSNormalWindowLevel, 5, NSFloatingWindowLevel, -1, NSScreenSaverWindowLevel, 1 << 30};
    for (NSInteger level : levels) {
        Msg(window_, "setLevel:", level);
        EXPECT_EQ(Msg<NSInteger>(window_, "level"), level);
    }
    const CGFloat alphas[] = {0.0f, 0.25f, 1.0f, 0.1f};
    for (CGFloat alpha : alphas) {
        Msg(window_, "setAlphaValue:", alpha);
        EXPECT_EQ(Msg<CGFloat>(window_, "alphaValue"), alpha);
    }
}

// Every name is the text of its own identifier, so a notification posted under one is told apart
// from the others.
TEST_F(WindowTitleTest, WindowNotificationNamesAreTheirOwnText) {
    struct Name {
        const char *text;
        id value;
    };
    const Name names[] = {
#define TKV_NAME(name) {#name, name},
        TKV_WINDOW_NOTIFICATION_NAMES(TKV_NAME)
#undef TKV_NAME
    };
    for (const Name &n : names) EXPECT_EQ(Text(n.value), n.text);
    // The optional names: present in this variant (the legacy one is checked by its own test).
    ASSERT_NE(&NSWindowWillStartLiveResizeNotification, nullptr);
    ASSERT_NE(&NSWindowDidEndLiveResizeNotification, nullptr);
    EXPECT_EQ(Text(NSWindowWillStartLiveResizeNotification), "NSWindowWillStartLiveResizeNotification");
    EXPECT_EQ(Text(NSWindowDidEndLiveResizeNotification), "NSWindowDidEndLiveResizeNotification");
}

}  // namespace
