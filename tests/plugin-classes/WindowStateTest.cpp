// NSWindowTKV: boolean and integer state, opacity, titles, and the represented file and URL,
// driven by declaration through the host and checked against the toolkit window's own answers.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "ClassesFixture.h"

namespace classes_test {
namespace {

class WindowStateTest : public ClassesTest {
  protected:
    void SetUp() override {
        ClassesTest::SetUp();
        // Strings and URLs the plug-in autoreleases go with this pool, so that their counts
        // can be checked at the end.
        pool_ = NewToolkitObject("NSAutoreleasePool");
        strings_ = host_.LiveStrings();
        urls_ = TKVLiveObjectCount("NSURL");
        window_ = NewWindow(NSMakeRect(100, 100, 300, 200), NSTitledWindowMask | NSClosableWindowMask);
        window = HandleOf(window_);
    }
    void TearDown() override {
        window_ = Value();
        window = nil;
        Msg(pool_, "release");
        EXPECT_EQ(host_.LiveStrings(), strings_) << "host strings left alive";
        EXPECT_EQ(TKVLiveObjectCount("NSURL"), urls_) << "URLs left alive";
        ClassesTest::TearDown();
    }

    Value &w() { return window_; }
    id window = nil;

  private:
    Value window_;
    id pool_ = nil;
    int32_t strings_ = 0;
    long urls_ = 0;
};

std::string Text(const Value &v) { return v.IsNil() ? std::string("(nil)") : host::Text(v.AsString()); }

// The messages the window received (the plug-in's own housekeeping of strings and URLs aside).
std::vector<std::string> WindowLines(const TraceScope &trace) {
    std::vector<std::string> kept;
    for (const std::string &line : trace.Lines())
        if (line.rfind("-[NSWindow ", 0) == 0) kept.push_back(line);
    return kept;
}

// ---------- Boolean state ----------

struct BooleanRow {
    const char *name;    // the script's
    const char *getter;  // the toolkit's
    const char *setter;  // nullptr: read-only
};

const BooleanRow kBooleans[] = {
    {"canStoreColor", "canStoreColor", nullptr},
    {"hasDynamicDepthLimit", "hasDynamicDepthLimit", "setDynamicDepthLimit:"},
    {"isOneShot", "isOneShot", "setOneShot:"},
    {"areCursorRectsEnabled", "areCursorRectsEnabled", nullptr},
    {"allowsToolTipsWhenApplicationIsInactive", "allowsToolTipsWhenApplicationIsInactive",
     "setAllowsToolTipsWhenApplicationIsInactive:"},
    {"isSheet", "isSheet", nullptr},
    {"isOnActiveSpace", "isOnActiveSpace", nullptr},
    {"canBeVisibleOnAllSpaces", "canBeVisibleOnAllSpaces", "setCanBeVisibleOnAllSpaces:"},
    {"canBecomeVisibleWithoutLogin", "canBecomeVisibleWithoutLogin", "setCanBecomeVisibleWithoutLogin:"},
    {"displaysWhenScreenProfileChanges", "displaysWhenScreenProfileChanges", "setDisplaysWhenScreenProfileChanges:"},
    {"allowsConcurrentViewDrawing", "allowsConcurrentViewDrawing", "setAllowsConcurrentViewDrawing:"},
    {"preventsApplicationTerminationWhenModal", "preventsApplicationTerminationWhenModal",
     "setPreventsApplicationTerminationWhenModal:"},
    {"isKeyWindow", "isKeyWindow", nullptr},
    {"isMainWindow", "isMainWindow", nullptr},
    {"canBecomeKeyWindow", "canBecomeKeyWindow", nullptr},
    {"canBecomeMainWindow", "canBecomeMainWindow", nullptr},
    {"worksWhenModal", "worksWhenModal", nullptr},
    {"Movable", "isMovable", "setMovable:"},
    {"preservesContentDuringLiveResize", "preservesContentDuringLiveResize", "setPreservesContentDuringLiveResize:"},
    {"Autodisplay", "isAutodisplay", "setAutodisplay:"},
    {"viewsNeedDisplay", "viewsNeedDisplay", "setViewsNeedDisplay:"},
    {"isFlushWindowDisabled", "isFlushWindowDisabled", nullptr},
    {"inLiveResize", "inLiveResize", nullptr},
    {"canHide", "canHide", "setCanHide:"},
    {"hidesOnDeactivate", "hidesOnDeactivate", "setHidesOnDeactivate:"},
    {"isMovableByWindowBackground", "isMovableByWindowBackground", "setMovableByWindowBackground:"},
    {"isZoomed", "isZoomed", nullptr},
    {"isMiniaturized", "isMiniaturized", nullptr},
    {"hasShadow", "hasShadow", "setHasShadow:"},
    {"isOpaque", "isOpaque", "setOpaque:"},
    {"acceptsMouseMovedEvents", "acceptsMouseMovedEvents", "setAcceptsMouseMovedEvents:"},
    {"ignoresMouseEvents", "ignoresMouseEvents", "setIgnoresMouseEvents:"},
    {"showsToolbarButton", "showsToolbarButton", "setShowsToolbarButton:"},
    {"isDocumentEdited", "isDocumentEdited", "setDocumentEdited:"},
    {"showsResizeIndicator", "showsResizeIndicator", "setShowsResizeIndicator:"},
    {"isExcludedFromWindowsMenu", "isExcludedFromWindowsMenu", "setExcludedFromWindowsMenu:"},
};

// Each reads the toolkit's getter; each setter sends its own message with the new value, and the
// toolkit's getter then agrees, both ways.
TEST_F(WindowStateTest, BooleanStateReadsAndWritesTheToolkitsOwn) {
    for (const BooleanRow &row : kBooleans) {
        SCOPED_TRACE(row.name);
        {
            const bool toolkit = Msg<BOOL>(window, row.getter) != NO;
            TraceScope trace;
            EXPECT_EQ(host_.Get(w(), row.name).AsBoolean(), toolkit);
            EXPECT_EQ(WindowLines(trace), std::vector<std::string>{std::string("-[NSWindow ") + row.getter + "]"});
        }
        if (!row.setter) continue;
        for (bool value : {true, false, true}) {
            TraceScope trace;
            host_.Set(w(), row.name, Value::Boolean(value));
            EXPECT_EQ(WindowLines(trace), std::vector<std::string>{std::string("-[NSWindow ") + row.setter + "] " +
                                                               (value ? "YES" : "NO")});
            EXPECT_EQ(Msg<BOOL>(window, row.getter) != NO, value);
            EXPECT_EQ(host_.Get(w(), row.name).AsBoolean(), value);
        }
    }
}

// ---------- Integer state and opacity ----------

struct IntegerRow {
    const char *name;
    const char *getter;
    const char *setter;  // nullptr: read-only
    int32_t value;       // written, then read back unchanged
};

// Window levels are the script's own numbers: 5 is NSFloatingWindowLevel's value in the
// class's constants and stays 5 in the toolkit, whose own floating level is another number.
const IntegerRow kIntegers[] = {
    {"depthLimit", "depthLimit", "setDepthLimit:", 0},
    {"backingLocation", "backingLocation", nullptr, 0},
    {"preferredBackingLocation", "preferredBackingLocation", "setPreferredBackingLocation:", 2},
    {"sharingType", "sharingType", "setSharingType:", 2},
    {"gState", "gState", nullptr, 0},
    {"backingType", "backingType", "setBackingType:", 0},
    {"resizeFlags", "resizeFlags", nullptr, 0},
    {"collectionBehavior", "collectionBehavior", "setCollectionBehavior:", 1 | 16},
    {"Level", "level", "setLevel:", 5},
    {"styleMask", "styleMask", "setStyleMask:", 1 | 2 | 4 | 8},
    {"windowNumber", "windowNumber", nullptr, 0},
};

TEST_F(WindowStateTest, IntegerStatePassesThirtyTwoBitsUnchanged) {
    for (const IntegerRow &row : kIntegers) {
        SCOPED_TRACE(row.name);
        bool isSigned = std::string(row.getter) == "level" || std::string(row.getter) == "gState" ||
                        std::string(row.getter) == "resizeFlags" || std::string(row.getter) == "windowNumber";
        bool isDepth = std::string(row.getter) == "depthLimit";
        int32_t toolkit = isDepth    ? Msg<int>(window, row.getter)
                          : isSigned ? static_cast<int32_t>(Msg<NSInteger>(window, row.getter))
                                     : static_cast<int32_t>(Msg<NSUInteger>(window, row.getter));
        EXPECT_EQ(host_.Get(w(), row.name).AsInteger(), toolkit);
        if (!row.setter) continue;
        TraceScope trace;
        host_.Set(w(), row.name, Value::Integer(row.value));
        EXPECT_EQ(WindowLines(trace),
                  std::vector<std::string>{std::string("-[NSWindow ") + row.setter + "] " + std::to_string(row.value)});
        EXPECT_EQ(host_.Get(w(), row.name).AsInteger(), row.value);
    }
}

TEST_F(WindowStateTest, LevelIsNeverTranslatedToTheToolkitsLevelNumbers) {
    int32_t floating = host_.Constant("NSWindowTKV", "NSFloatingWindowLevel").AsInteger();
    ASSERT_EQ(floating, 5);
    ASSERT_NE(NSInteger{NSFloatingWindowLevel}, 5) << "the toolkit's own floating level is another number";
    for (int32_t level : {floating, -2147483647 - 1, 2147483647, -20}) {
        host_.Set(w(), "Level", Value::Integer(level));
        EXPECT_EQ(Msg<NSInteger>(window, "level"), level);
        EXPECT_EQ(host_.Get(w(), "Level").AsInteger(), level);
    }
}

TEST_F(WindowStateTest, AlphaValueIsTheNearestFloat32) {
    TraceScope trace;
    host_.Set(w(), "alphaValue", Value::Double(0.3));
    EXPECT_EQ(WindowLines(trace), std::vector<std::string>{"-[NSWindow setAlphaValue:] 0.3"});
    EXPECT_EQ(Msg<float>(window, "alphaValue"), 0.3f);
    EXPECT_EQ(host_.Get(w(), "alphaValue").AsDouble(), static_cast<double>(0.3f));
}

// ---------- Titles ----------

TEST_F(WindowStateTest, TitlesAndTheRepresentedFilenameAreTheToolkitsStrings) {
    const std::string text = "R\xC3\xA9sum\xC3\xA9 \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x84";
    for (const char *name : {"Title", "miniwindowTitle", "representedFilename"}) {
        SCOPED_TRACE(name);
        host_.Set(w(), name, host_.String(text));
        EXPECT_EQ(Text(host_.Get(w(), name)), text);
    }
    EXPECT_EQ(Text(host_.Get(w(), "representedFilename")), text);
}

TEST_F(WindowStateTest, TitleWithARepresentedFilenameNamesTheFile) {
    TraceScope trace;
    host_.Call(w(), "setTitleWithRepresentedFilename", {host_.String("/tmp/notes/plan.txt")});
    EXPECT_EQ(WindowLines(trace),
              std::vector<std::string>{"-[NSWindow setTitleWithRepresentedFilename:] @\"/tmp/notes/plan.txt\""});
    EXPECT_EQ(Text(host_.Get(w(), "representedFilename")), "/tmp/notes/plan.txt");
    EXPECT_NE(Text(host_.Get(w(), "Title")).find("plan.txt"), std::string::npos);
}

// ---------- The represented file ----------

// A scratch folder, removed with what is in it.
class ScratchFolder {
  public:
    ScratchFolder() {
        char pattern[] = "/tmp/tkv-window-file-XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
    }
    ~ScratchFolder() {
        for (const std::string &name : Names()) unlink((path_ + "/" + name).c_str());
        rmdir(path_.c_str());
    }
    const std::string &Path() const { return path_; }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        if (DIR *dir = opendir(path_.c_str())) {
            while (dirent *entry = readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") names.insert(entry->d_name);
            closedir(dir);
        }
        return names;
    }

  private:
    std::string path_;
};

bool Exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

TEST_F(WindowStateTest, WithoutARepresentedFileTheFileItemIsNil) {
    TraceScope trace;
    EXPECT_TRUE(host_.Get(w(), "representedFile").IsNil());
    EXPECT_EQ(WindowLines(trace), std::vector<std::string>{"-[NSWindow representedFilename]"});
    // An empty path is no path either, not the folder it would be resolved against.
    host_.Set(w(), "representedFilename", host_.String(""));
    EXPECT_TRUE(host_.Get(w(), "representedFile").IsNil());
    EXPECT_TRUE(host_.Get(w(), "representedFilename").IsNil());
}

TEST_F(WindowStateTest, RepresentedFileThatDoesNotExistYetReadsBackItsPath) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.Path() + "/Quarterly report.txt";
    Value item = host_.FolderItem(path);
    ASSERT_FALSE(item.IsNil());
    ASSERT_FALSE(host_.Get(item, "Exists").AsBoolean());

    TraceScope trace;
    host_.Set(w(), "representedFile", item);
    EXPECT_EQ(WindowLines(trace), std::vector<std::string>{"-[NSWindow setRepresentedFilename:] @\"" + path + "\""});
    EXPECT_EQ(Text(host_.Get(w(), "representedFilename")), path);
    Value back = host_.Get(w(), "representedFile");
    ASSERT_FALSE(back.IsNil());
    EXPECT_EQ(host_.PathOf(back.AsObject()), path);
    EXPECT_EQ(Text(host_.Get(back, "Name")), "Quarterly report.txt");
    EXPECT_FALSE(host_.Get(back, "Exists").AsBoolean());
    EXPECT_FALSE(Exists(path)) << "nothing is created on disk";
    EXPECT_EQ(folder.Names(), std::set<std::string>{});
}

TEST_F(WindowStateTest, RepresentedFileThatExistsReadsBackTheSameFile) {
    ScratchFolder folder;
    const std::string path = folder.Path() + "/existing.txt";
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    host_.Set(w(), "representedFile", host_.FolderItem(path));
    Value back = host_.Get(w(), "representedFile");
    ASSERT_FALSE(back.IsNil());
    EXPECT_EQ(host_.PathOf(back.AsObject()), path);
    EXPECT_TRUE(host_.Get(back, "Exists").AsBoolean());
}

TEST_F(WindowStateTest, TitleWithARepresentedFileSendsTheFilesPath) {
    ScratchFolder folder;
    const std::string path = folder.Path() + "/draft.txt";
    TraceScope trace;
    host_.Call(w(), "setTitleWithRepresentedFile", {host_.FolderItem(path)});
    EXPECT_EQ(WindowLines(trace),
              std::vector<std::string>{"-[NSWindow setTitleWithRepresentedFilename:] @\"" + path + "\""});
    EXPECT_EQ(Text(host_.Get(w(), "representedFilename")), path);
    EXPECT_FALSE(Exists(path));
}

// ---------- The represented URL ----------

TEST_F(WindowStateTest, RepresentedURLRoundTripsItsTextEscapesIncluded) {
    const char *const urls[] = {
        "http://example.com/a%20b/c%3Fd?q=%26x&r=1#frag%20ment",
        "file:///tmp/caf%C3%A9%20cr%C3%A8me.txt",
        "https://user@example.org:8080/p;params/%2F%25",
        "docs/read%20me.txt",  // relative, with no base: the same text back
    };
    for (const char *url : urls) {
        SCOPED_TRACE(url);
        host_.Set(w(), "representedURL", host_.String(url));
        id toolkitURL = Msg<id>(window, "representedURL");
        ASSERT_NE(toolkitURL, nil);
        EXPECT_EQ(Text(host_.Get(w(), "representedURL")), url);
    }
}

TEST_F(WindowStateTest, TextThatIsNotAURLAndNilGiveNoURL) {
    host_.Set(w(), "representedURL", host_.String("http://example.com/"));
    for (Value text : {host_.String("http://exa mple.com/%zz"), Value()}) {
        SCOPED_TRACE(text.Describe());
        TraceScope trace;
        host_.Set(w(), "representedURL", text);
        EXPECT_EQ(WindowLines(trace), std::vector<std::string>{"-[NSWindow setRepresentedURL:] nil"});
        EXPECT_EQ(Msg<id>(window, "representedURL"), nil);
        EXPECT_TRUE(host_.Get(w(), "representedURL").IsNil());
        host_.Set(w(), "representedURL", host_.String("http://example.com/"));
    }
}

}  // namespace
}  // namespace classes_test
