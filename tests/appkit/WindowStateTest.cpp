// NSWindow's stored state and appearance: Cocoa's defaults, each setter reaching its own
// getter, titles from represented files, related objects that must not dangle, and key events
// sent to the window reaching its first responder.
#include "AppKitTestSupport.h"

namespace {

class WindowStateTest : public AppKitTest {};

struct FlagRow {
    const char *getter;
    const char *setter;
    BOOL initial;
};

TEST_F(WindowStateTest, EveryFlagStartsAtCocoasDefaultAndKeepsWhatItIsSet) {
    const FlagRow rows[] = {
        {"hasDynamicDepthLimit", "setDynamicDepthLimit:", YES},
        {"isOneShot", "setOneShot:", NO},
        {"allowsToolTipsWhenApplicationIsInactive", "setAllowsToolTipsWhenApplicationIsInactive:", NO},
        {"canBeVisibleOnAllSpaces", "setCanBeVisibleOnAllSpaces:", NO},
        {"canBecomeVisibleWithoutLogin", "setCanBecomeVisibleWithoutLogin:", NO},
        {"displaysWhenScreenProfileChanges", "setDisplaysWhenScreenProfileChanges:", NO},
        {"allowsConcurrentViewDrawing", "setAllowsConcurrentViewDrawing:", YES},
        {"preventsApplicationTerminationWhenModal", "setPreventsApplicationTerminationWhenModal:", YES},
        {"isMovable", "setMovable:", YES},
        {"preservesContentDuringLiveResize", "setPreservesContentDuringLiveResize:", YES},
        {"isAutodisplay", "setAutodisplay:", YES},
        {"viewsNeedDisplay", "setViewsNeedDisplay:", NO},
        {"canHide", "setCanHide:", YES},
        {"hidesOnDeactivate", "setHidesOnDeactivate:", NO},
        {"isMovableByWindowBackground", "setMovableByWindowBackground:", NO},
        {"hasShadow", "setHasShadow:", YES},
        {"isOpaque", "setOpaque:", YES},
        {"acceptsMouseMovedEvents", "setAcceptsMouseMovedEvents:", NO},
        {"ignoresMouseEvents", "setIgnoresMouseEvents:", NO},
        {"showsToolbarButton", "setShowsToolbarButton:", YES},
        {"isDocumentEdited", "setDocumentEdited:", NO},
        {"showsResizeIndicator", "setShowsResizeIndicator:", YES},
        {"isExcludedFromWindowsMenu", "setExcludedFromWindowsMenu:", NO},
    };
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    for (const FlagRow &row : rows) {
        SCOPED_TRACE(row.getter);
        EXPECT_EQ(Msg<BOOL>(w, row.getter), row.initial);
        Msg(w, row.setter, (BOOL)!row.initial);
        EXPECT_EQ(Msg<BOOL>(w, row.getter), (BOOL)!row.initial);
    }
    // Each setter changed only its own flag: all now read the opposite of their default.
    for (const FlagRow &row : rows) EXPECT_EQ(Msg<BOOL>(w, row.getter), (BOOL)!row.initial) << row.getter;
    Msg(w, "setOpaque:", (BOOL)7);
    EXPECT_EQ(Msg<BOOL>(w, "isOpaque"), YES) << "any non-zero BOOL reads back as YES";
}

TEST_F(WindowStateTest, NumbersPassUnchanged) {
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    EXPECT_EQ(Msg<NSInteger>(w, "level"), (NSInteger)NSNormalWindowLevel);
    EXPECT_EQ(Msg<NSUInteger>(w, "sharingType"), (NSUInteger)NSWindowSharingReadOnly);
    EXPECT_EQ(Msg<CGFloat>(w, "alphaValue"), 1.0f);
    Msg(w, "setLevel:", (NSInteger)5);
    Msg(w, "setDepthLimit:", (int)-3);
    Msg(w, "setCollectionBehavior:", (NSUInteger)0x41);
    Msg(w, "setPreferredBackingLocation:", (NSUInteger)NSWindowBackingLocationVideoMemory);
    Msg(w, "setAlphaValue:", 0.1f);
    Msg(w, "setBackingType:", (NSBackingStoreType)NSBackingStoreRetained);
    EXPECT_EQ(Msg<NSInteger>(w, "level"), 5) << "no translation of level numbers";
    EXPECT_EQ(Msg<int>(w, "depthLimit"), -3);
    EXPECT_EQ(Msg<NSUInteger>(w, "collectionBehavior"), 0x41u);
    EXPECT_EQ(Msg<NSUInteger>(w, "preferredBackingLocation"), (NSUInteger)NSWindowBackingLocationVideoMemory);
    EXPECT_EQ(Msg<CGFloat>(w, "alphaValue"), 0.1f);
    EXPECT_EQ(Msg<NSBackingStoreType>(w, "backingType"), (NSBackingStoreType)NSBackingStoreRetained);
    EXPECT_EQ(RaisedName([&] { Msg(w, "setBackingType:", (NSBackingStoreType)3); }), "NSInvalidArgumentException");
}

// Flushing nests, as Cocoa documents; cursor rectangles are simply on or off.
TEST_F(WindowStateTest, FlushingNestsAndCursorRectsDoNot) {
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    EXPECT_EQ(Msg<BOOL>(w, "areCursorRectsEnabled"), YES);
    Msg(w, "disableCursorRects");
    Msg(w, "disableCursorRects");
    EXPECT_EQ(Msg<BOOL>(w, "areCursorRectsEnabled"), NO);
    Msg(w, "enableCursorRects");
    EXPECT_EQ(Msg<BOOL>(w, "areCursorRectsEnabled"), YES);
    Msg(w, "disableFlushWindow");
    Msg(w, "disableFlushWindow");
    Msg(w, "enableFlushWindow");
    EXPECT_EQ(Msg<BOOL>(w, "isFlushWindowDisabled"), YES);
    Msg(w, "enableFlushWindow");
    EXPECT_EQ(Msg<BOOL>(w, "isFlushWindowDisabled"), NO);
    Msg(w, "enableFlushWindow");
    Msg(w, "disableFlushWindow");
    EXPECT_EQ(Msg<BOOL>(w, "isFlushWindowDisabled"), YES) << "an extra enable is not saved up";
}

TEST_F(WindowStateTest, TitlesAndRepresentedFiles) {
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    Msg(w, "setTitle:", Str("Main"));
    EXPECT_EQ(Text(Msg<id>(w, "miniwindowTitle")), "Main") << "the title until set";
    Msg(w, "setMiniwindowTitle:", Str("Mini"));
    EXPECT_EQ(Text(Msg<id>(w, "miniwindowTitle")), "Mini");
    EXPECT_EQ(Text(Msg<id>(w, "representedFilename")), "");
    Msg(w, "setTitleWithRepresentedFilename:", Str("/Users/me/Report.txt"));
    EXPECT_EQ(Text(Msg<id>(w, "title")), "Report.txt  --  /Users/me");
    EXPECT_EQ(Text(Msg<id>(w, "representedFilename")), "/Users/me/Report.txt");
}

TEST_F(WindowStateTest, RelatedObjectsAreKeptOrForgottenAsCocoaDoes) {
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    id color = Msg<id>(w, "backgroundColor");
    ASSERT_NE(color, nil);
    EXPECT_EQ(Msg<id>(w, "backgroundColor"), color);
    EXPECT_EQ(Msg<id>(w, "colorSpace"), Msg<id>("NSColorSpace", "genericRGBColorSpace"));
    id animator = Msg<id>(w, "animator");
    EXPECT_NE(animator, w) << "a proxy stands for the window";
    EXPECT_EQ(Msg<id>(w, "animator"), animator) << "the same proxy every time";
    EXPECT_EQ(Msg<id>(w, "attachedSheet"), nil);

    const long images = TKVLiveObjectCount("NSImage");
    Owned image(New("NSImage", "initWithSize:", NSMakeSize(16, 16)));
    Msg(w, "setMiniwindowImage:", image);
    image.Release();
    EXPECT_EQ(TKVLiveObjectCount("NSImage"), images + 1) << "the window keeps its miniature image";
    EXPECT_EQ(Msg<id>(w, "miniwindowImage"), image);

    Owned parent(NewWindow(NSMakeRect(0, 0, 100, 100)));
    Msg(w, "setParentWindow:", parent);
    EXPECT_EQ(Msg<id>(w, "parentWindow"), parent);
    parent.Release();
    EXPECT_EQ(Msg<id>(w, "parentWindow"), nil) << "a parent that goes away is forgotten";

    Owned view(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 1, 1)));
    Msg(w, "setInitialFirstResponder:", view);
    EXPECT_EQ(Msg<id>(w, "initialFirstResponder"), view);
    view.Release();
    EXPECT_EQ(Msg<id>(w, "initialFirstResponder"), nil);
}

TEST_F(WindowStateTest, KeyEventsSentToTheWindowReachTheFirstResponder) {
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    TKVEventFields f{};
    f.type = NSKeyDown;
    f.window = w;
    Owned key(TKVEventCreate(&f));
    const unsigned long beeps = TKVBeepCount();
    Msg(w, "sendEvent:", key);
    EXPECT_EQ(TKVBeepCount(), beeps + 1) << "nobody handled the key: the chain ended in a beep";
    Msg(w, "keyDown:", key);
    EXPECT_EQ(TKVBeepCount(), beeps + 2);
}

}  // namespace
