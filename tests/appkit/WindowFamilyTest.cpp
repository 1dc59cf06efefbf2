// Windows among windows: the screen list front to back by level, child windows kept next to
// their parent (in front for NSWindowAbove, behind for NSWindowBelow) through every ordering
// and moving with it, and sheets run on a window through NSApplication.
#include "AppKitTestSupport.h"

#include <objc/runtime.h>

#include <string>
#include <vector>

namespace {

class WindowFamilyTest : public AppKitTest {
protected:
    void TearDown() override {
        for (id w : windows_) Msg(w, "release");
        windows_.clear();
        AppKitTest::TearDown();
    }
    // A titled window at (x, 100), 100 by 100, released by the fixture.
    id Window(CGFloat x = 0) {
        id w = NewWindow(NSMakeRect(x, 100, 100, 100));
        windows_.push_back(w);
        return w;
    }
    // NSApp's windows on screen, front to back.
    static std::vector<id> Ordered() {
        std::vector<id> out;
        id array = Msg<id>(NSApp, "orderedWindows");
        for (NSUInteger i = 0, n = Msg<NSUInteger>(array, "count"); i < n; ++i)
            out.push_back(Msg<id>(array, "objectAtIndex:", i));
        return out;
    }
    static std::vector<id> Children(id w) {
        std::vector<id> out;
        id array = Msg<id>(w, "childWindows");
        for (NSUInteger i = 0, n = Msg<NSUInteger>(array, "count"); i < n; ++i)
            out.push_back(Msg<id>(array, "objectAtIndex:", i));
        return out;
    }
    std::vector<id> windows_;
};

using Order = std::vector<id>;

TEST_F(WindowFamilyTest, HigherLevelsStayInFrontAndOrderingWorksWithinALevel) {
    id a = Window(), b = Window(), floating = Window();
    Msg(floating, "setLevel:", (NSInteger)NSFloatingWindowLevel);
    EXPECT_EQ(Msg<NSInteger>(floating, "level"), (NSInteger)NSFloatingWindowLevel);
    Msg(floating, "orderFront:", floating);
    Msg(a, "orderFront:", a);
    Msg(b, "orderFront:", b);
    EXPECT_EQ(Ordered(), (Order{floating, b, a})) << "the floating window stays in front of normal ones";
    Msg(b, "orderBack:", b);
    EXPECT_EQ(Ordered(), (Order{floating, a, b})) << "behind the windows of its own level only";
    Msg(b, "setLevel:", (NSInteger)5);
    EXPECT_EQ(Msg<NSInteger>(b, "level"), 5) << "level numbers pass unchanged";
    EXPECT_EQ(Ordered(), (Order{b, floating, a})) << "a new level moves a window on screen";
    Msg(b, "setLevel:", (NSInteger)NSNormalWindowLevel);
    EXPECT_EQ(Ordered(), (Order{floating, b, a})) << "to the front of its new level";
    Msg(a, "setLevel:", (NSInteger)-7);
    Msg(a, "orderFrontRegardless");
    EXPECT_EQ(Ordered(), (Order{floating, b, a})) << "a level below normal stays behind";
}

// A window that records the key and main notices it is sent, as "<title>.<selector>".
std::vector<std::string> gNotices;
Class NoticedWindowClass() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSWindow"), "TKVTestNoticedWindow", 0);
        for (const char *notice : {"becomeKeyWindow", "resignKeyWindow", "becomeMainWindow", "resignMainWindow"})
            class_addMethod(made, sel_registerName(notice), reinterpret_cast<IMP>(+[](objc_object *self, SEL cmd) {
                                gNotices.push_back(Text(Msg<id>(self, "title")) + "." + sel_getName(cmd));
                            }),
                            "v@:");
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

TEST_F(WindowFamilyTest, KeyAndMainStatusPassWithNoticesToBothWindows) {
    auto noticed = [this](const char *title, NSUInteger style) {
        id w = Msg<id>(Msg<id>(NoticedWindowClass(), "alloc"), "initWithContentRect:styleMask:backing:defer:",
                       NSMakeRect(0, 0, 50, 50), style, (NSBackingStoreType)NSBackingStoreBuffered, (BOOL)NO);
        Msg(w, "setTitle:", Str(title));
        windows_.push_back(w);
        return w;
    };
    id a = noticed("a", NSTitledWindowMask), b = noticed("b", NSTitledWindowMask);
    id panel = noticed("panel", NSBorderlessWindowMask);
    gNotices.clear();
    Msg(a, "makeKeyAndOrderFront:", a);
    EXPECT_EQ(gNotices, (std::vector<std::string>{"a.becomeKeyWindow", "a.becomeMainWindow"}));
    gNotices.clear();
    Msg(b, "makeKeyAndOrderFront:", b);
    EXPECT_EQ(gNotices, (std::vector<std::string>{"a.resignKeyWindow", "b.becomeKeyWindow", "a.resignMainWindow",
                                                  "b.becomeMainWindow"}));
    gNotices.clear();
    Msg(panel, "makeKeyAndOrderFront:", panel);
    Msg(b, "makeKeyWindow");
    Msg(b, "becomeKeyWindow");
    EXPECT_EQ(gNotices, (std::vector<std::string>{"b.becomeKeyWindow"}))
        << "a window that cannot be key, or is key already, changes nothing; the notice itself is only a notice";
    gNotices.clear();
    Msg(b, "orderOut:", b);
    EXPECT_EQ(gNotices, (std::vector<std::string>{"b.resignKeyWindow", "a.becomeKeyWindow", "b.resignMainWindow",
                                                  "a.becomeMainWindow"}))
        << "the frontmost window that can take over does";
    EXPECT_EQ(Msg<id>(NSApp, "keyWindow"), a);
    EXPECT_EQ(Msg<id>(NSApp, "mainWindow"), a);
    gNotices.clear();
    Msg(b, "makeMainWindow");
    EXPECT_TRUE(gNotices.empty()) << "a window off screen cannot become main";
    EXPECT_EQ(Msg<BOOL>(b, "canBecomeMainWindow"), NO);
    EXPECT_EQ(Msg<BOOL>(b, "canBecomeKeyWindow"), YES);
    EXPECT_EQ(Msg<BOOL>(panel, "canBecomeKeyWindow"), NO);
}

TEST_F(WindowFamilyTest, ChildWindowsStayNextToTheirParentThroughEveryOrdering) {
    id parent = Window(), other = Window(), above = Window(), below = Window();
    Msg(other, "orderFront:", other);
    Msg(parent, "orderFront:", parent);
    Msg(parent, "addChildWindow:ordered:", above, (NSWindowOrderingMode)NSWindowAbove);
    Msg(parent, "addChildWindow:ordered:", below, (NSWindowOrderingMode)NSWindowBelow);
    EXPECT_EQ(Ordered(), (Order{above, parent, below, other})) << "adding orders the children in";
    EXPECT_EQ(Msg<id>(above, "parentWindow"), parent);
    EXPECT_EQ(Children(parent), (Order{above, below}));

    Msg(other, "orderFront:", other);
    Msg(parent, "orderFront:", parent);
    EXPECT_EQ(Ordered(), (Order{above, parent, below, other})) << "the family moves to the front together";
    Msg(parent, "orderBack:", parent);
    EXPECT_EQ(Ordered(), (Order{other, above, parent, below}));
    Msg(below, "orderFront:", below);
    EXPECT_EQ(Ordered(), (Order{above, parent, below, other})) << "ordering a child orders its family";

    Msg(parent, "orderOut:", parent);
    EXPECT_EQ(Ordered(), (Order{other})) << "the children leave the screen with their parent";
    EXPECT_EQ(Msg<BOOL>(above, "isVisible"), NO);
    EXPECT_EQ(Msg<id>(above, "parentWindow"), parent) << "and stay its children";
    Msg(parent, "makeKeyAndOrderFront:", parent);
    EXPECT_EQ(Ordered(), (Order{above, parent, below, other}));

    Msg(above, "orderOut:", above);
    EXPECT_EQ(Msg<id>(above, "parentWindow"), nil) << "a child ordered out leaves its parent";
    EXPECT_EQ(Children(parent), (Order{below}));
    Msg(above, "orderFront:", above);
    Msg(parent, "orderFront:", parent);
    EXPECT_EQ(Ordered(), (Order{parent, below, above, other})) << "no longer kept in front of it";
}

TEST_F(WindowFamilyTest, AChildAddedToAHiddenParentWaitsForIt) {
    id parent = Window(), child = Window();
    Msg(parent, "addChildWindow:ordered:", child, (NSWindowOrderingMode)NSWindowAbove);
    EXPECT_EQ(Msg<BOOL>(child, "isVisible"), NO);
    Msg(parent, "orderFront:", parent);
    EXPECT_EQ(Ordered(), (Order{child, parent}));
}

TEST_F(WindowFamilyTest, MovingAParentMovesItsChildrenButNotTheOtherWayRound) {
    id parent = Window(0), child = Window(300), grandchild = Window(600);
    Msg(parent, "addChildWindow:ordered:", child, (NSWindowOrderingMode)NSWindowAbove);
    Msg(child, "addChildWindow:ordered:", grandchild, (NSWindowOrderingMode)NSWindowBelow);
    Msg(parent, "setFrameOrigin:", NSMakePoint(10, 120));
    EXPECT_EQ(Msg<NSRect>(child, "frame").origin, NSMakePoint(310, 120));
    EXPECT_EQ(Msg<NSRect>(grandchild, "frame").origin, NSMakePoint(610, 120));
    Msg(parent, "setFrame:display:", NSMakeRect(0, 0, 500, 500), (BOOL)NO);
    EXPECT_EQ(Msg<NSRect>(child, "frame"), NSMakeRect(300, 0, 100, 122)) << "moved, not resized";
    Msg(child, "setFrameOrigin:", NSMakePoint(-50, -50));
    EXPECT_EQ(Msg<NSRect>(parent, "frame").origin, NSMakePoint(0, 0));
    EXPECT_EQ(Msg<NSRect>(grandchild, "frame").origin, NSMakePoint(250, -50));
}

TEST_F(WindowFamilyTest, TheFamilyHasNoCyclesAndEachChildOneParent) {
    id a = Window(), b = Window(), c = Window();
    Msg(a, "addChildWindow:ordered:", b, (NSWindowOrderingMode)NSWindowAbove);
    Msg(b, "addChildWindow:ordered:", c, (NSWindowOrderingMode)NSWindowAbove);
    EXPECT_EQ(RaisedName([&] { Msg(c, "addChildWindow:ordered:", a, (NSWindowOrderingMode)NSWindowAbove); }),
              "NSInvalidArgumentException");
    EXPECT_EQ(RaisedName([&] { Msg(a, "addChildWindow:ordered:", a, (NSWindowOrderingMode)NSWindowAbove); }),
              "NSInvalidArgumentException");
    EXPECT_EQ(RaisedName([&] { Msg(a, "addChildWindow:ordered:", c, (NSWindowOrderingMode)NSWindowOut); }),
              "NSInvalidArgumentException");
    EXPECT_EQ(RaisedName([&] { Msg(a, "addChildWindow:ordered:", (id)nil, (NSWindowOrderingMode)NSWindowAbove); }),
              "NSInvalidArgumentException");
    EXPECT_EQ(RaisedName([&] { Msg(a, "setParentWindow:", Msg<id>("NSScreen", "mainScreen")); }),
              "NSInvalidArgumentException");
    EXPECT_EQ(Msg<id>(a, "parentWindow"), nil) << "the refused changes changed nothing";
    EXPECT_EQ(Children(b), (Order{c}));

    Msg(a, "addChildWindow:ordered:", c, (NSWindowOrderingMode)NSWindowBelow);
    EXPECT_EQ(Msg<id>(c, "parentWindow"), a) << "a new parent takes the child from the old one";
    EXPECT_TRUE(Children(b).empty());
    EXPECT_EQ(Children(a), (Order{b, c}));

    Msg(b, "removeChildWindow:", c);
    EXPECT_EQ(Msg<id>(c, "parentWindow"), a) << "only the parent can remove a child";
    Msg(a, "removeChildWindow:", c);
    EXPECT_EQ(Msg<id>(c, "parentWindow"), nil);
    Msg(c, "setParentWindow:", b);
    EXPECT_EQ(Children(b), (Order{c}));
    Msg(c, "setParentWindow:", (id)nil);
    EXPECT_TRUE(Children(b).empty());
}

TEST_F(WindowFamilyTest, ParentsAndChildrenMayGoAwayInEitherOrder) {
    const long before = TKVLiveObjectCount("NSWindow");
    Owned parent(NewWindow(NSMakeRect(0, 0, 10, 10))), child(NewWindow(NSMakeRect(0, 0, 10, 10)));
    Owned other(NewWindow(NSMakeRect(0, 0, 10, 10)));
    Msg(parent, "orderFront:", parent);
    Msg(parent, "addChildWindow:ordered:", child, (NSWindowOrderingMode)NSWindowAbove);
    Msg(parent, "addChildWindow:ordered:", other, (NSWindowOrderingMode)NSWindowAbove);
    other.Release();
    {
        ScopedPool pool;  // the arrays asked for hold the windows in them
        EXPECT_EQ(Children(parent), (Order{child})) << "a child that went away is no longer listed";
    }
    parent.Release();
    EXPECT_EQ(Msg<id>(child, "parentWindow"), nil);
    EXPECT_EQ(Msg<BOOL>(child, "isVisible"), YES) << "a child outlives its parent on screen";
    {
        ScopedPool pool;
        EXPECT_EQ(Ordered(), (Order{child}));
    }
    child.Release();
    EXPECT_EQ(TKVLiveObjectCount("NSWindow"), before);
    EXPECT_TRUE(Ordered().empty());
}

// The modal delegate's record of -sheetDidEnd:returnCode:contextInfo:.
struct SheetEnd {
    id sheet = nil;
    NSInteger code = 0;
    void *context = nullptr;
    int calls = 0;
} gSheetEnd;

Class SheetDelegateClass() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(objc_getClass("NSObject"), "TKVTestSheetDelegate", 0);
        objc::AddMethod(made, "sheetDidEnd:returnCode:contextInfo:",
                        +[](objc_object *, SEL, id sheet, NSInteger code, void *context) {
                            gSheetEnd = SheetEnd{sheet, code, context, gSheetEnd.calls + 1};
                        });
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

TEST_F(WindowFamilyTest, ASheetRunsOnItsWindowUntilEndedAndTellsItsDelegate) {
    const char *begin = "beginSheet:modalForWindow:modalDelegate:didEndSelector:contextInfo:";
    SEL didEnd = sel_registerName("sheetDidEnd:returnCode:contextInfo:");
    id window = Window(), sheet = NewWindow(NSMakeRect(0, 0, 60, 40)), stranger = Window();
    windows_.push_back(sheet);
    Owned delegate(Msg<id>(Msg<id>(SheetDelegateClass(), "alloc"), "init"));
    int context = 0;
    Msg(window, "makeKeyAndOrderFront:", window);
    EXPECT_EQ(Msg<BOOL>(sheet, "isSheet"), NO);
    EXPECT_EQ(Msg<id>(window, "attachedSheet"), nil);

    gSheetEnd = SheetEnd{};
    Msg(NSApp, begin, sheet, window, delegate, didEnd, (void *)&context);
    EXPECT_EQ(Msg<id>(window, "attachedSheet"), sheet);
    EXPECT_EQ(Msg<BOOL>(sheet, "isSheet"), YES);
    EXPECT_EQ(Msg<BOOL>(sheet, "isVisible"), YES);
    EXPECT_EQ(Ordered(), (Order{sheet, window}));
    EXPECT_EQ(Msg<BOOL>(sheet, "isKeyWindow"), YES) << "the sheet of the key window takes the keys";
    // Centred on the window, its top at the top of the window's content area (100 + 100).
    EXPECT_EQ(Msg<NSRect>(sheet, "frame"), NSMakeRect(20, 138, 60, 62));
    EXPECT_EQ(RaisedName([&] { Msg(NSApp, begin, stranger, window, (id)nil, (SEL) nullptr, (void *)nullptr); }),
              "NSInvalidArgumentException")
        << "one sheet at a time";
    EXPECT_EQ(RaisedName([&] { Msg(NSApp, begin, window, window, (id)nil, (SEL) nullptr, (void *)nullptr); }),
              "NSInvalidArgumentException");

    Msg(window, "setFrameOrigin:", NSMakePoint(10, 110));
    EXPECT_EQ(Msg<NSRect>(sheet, "frame").origin, NSMakePoint(30, 148)) << "the sheet moves with its window";

    Msg(NSApp, "endSheet:returnCode:", sheet, (NSInteger)7);
    EXPECT_EQ(gSheetEnd.calls, 1);
    EXPECT_EQ(gSheetEnd.sheet, sheet);
    EXPECT_EQ(gSheetEnd.code, 7);
    EXPECT_EQ(gSheetEnd.context, (void *)&context);
    EXPECT_EQ(Msg<id>(window, "attachedSheet"), nil);
    EXPECT_EQ(Msg<BOOL>(sheet, "isVisible"), YES) << "whoever ran the sheet orders it out";
    EXPECT_EQ(Msg<BOOL>(sheet, "isSheet"), YES) << "it has run as a sheet";
    Msg(NSApp, "endSheet:", sheet);
    EXPECT_EQ(gSheetEnd.calls, 1) << "a sheet that is not running ends no session";

    Msg(NSApp, begin, sheet, window, delegate, didEnd, (void *)nullptr);
    Msg(NSApp, "endSheet:", sheet);
    EXPECT_EQ(gSheetEnd.code, NSRunStoppedResponse);
}

TEST_F(WindowFamilyTest, ASheetOrItsWindowMayGoAwayWhileItRuns) {
    const char *begin = "beginSheet:modalForWindow:modalDelegate:didEndSelector:contextInfo:";
    for (bool sheetFirst : {true, false}) {
        SCOPED_TRACE(sheetFirst ? "the sheet goes first" : "the window goes first");
        Owned window(NewWindow(NSMakeRect(0, 0, 100, 100))), sheet(NewWindow(NSMakeRect(0, 0, 50, 50)));
        Msg(NSApp, begin, sheet, window, (id)nil, (SEL) nullptr, (void *)nullptr);
        (sheetFirst ? sheet : window).Release();
        if (sheetFirst) {
            EXPECT_EQ(Msg<id>(window, "attachedSheet"), nil);
        } else {
            Msg(NSApp, "endSheet:", sheet);  // its window is gone: nothing to end
        }
        (sheetFirst ? window : sheet).Release();
    }
}

}  // namespace
