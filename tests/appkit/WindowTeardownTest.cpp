// Many live windows torn down one by one: each window leaves the screen list, its parent's
// child windows and the index of the responders it refers to in time that does not grow with
// the number of windows, so twenty thousand go in a moment. The test asserts what is left
// (nothing), not how long it took; a scan of every window per window shows as a test that
// takes minutes instead of a fraction of a second.
#include "AppKitTestSupport.h"

#include <vector>

namespace {

class WindowTeardownTest : public AppKitTest {};

constexpr int kWindows = 20000;

TEST_F(WindowTeardownTest, TwentyThousandWindowsOnScreenInOneFamilyGoAwayOneByOne) {
    const long frameViews = TKVLiveObjectCount("NSThemeFrame");
    Owned parent(NewWindow(NSMakeRect(0, 0, 100, 100)));
    Msg(parent, "orderFront:", parent);
    std::vector<Owned> windows;
    windows.reserve(kWindows);
    for (int i = 0; i < kWindows; ++i) {
        Owned &w = windows.emplace_back(NewWindow(NSMakeRect(i % 500, i % 300, 100, 100)));
        Owned field(NewAcceptingView(NSMakeRect(0, 0, 10, 10)));
        Msg(Msg<id>(w, "contentView"), "addSubview:", field);
        Msg(w, "setInitialFirstResponder:", field);
        ASSERT_EQ(Msg<BOOL>(w, "makeFirstResponder:", field), YES);
        field.Release();
        if (i % 2)
            Msg(parent, "addChildWindow:ordered:", w,
                (NSWindowOrderingMode)(i % 4 == 1 ? NSWindowAbove : NSWindowBelow));
        else
            Msg(w, "makeKeyAndOrderFront:", w);
    }
    {
        ScopedPool pool;  // the arrays hold the windows in them
        ASSERT_EQ(Msg<NSUInteger>(Msg<id>(NSApp, "orderedWindows"), "count"), NSUInteger(kWindows + 1));
        ASSERT_EQ(Msg<NSUInteger>(Msg<id>(parent, "childWindows"), "count"), NSUInteger(kWindows / 2));
    }

    // Oldest first: the windows furthest back, and the first children of the parent.
    for (Owned &w : windows) w.Release();
    {
        ScopedPool pool;
        EXPECT_EQ(Msg<NSUInteger>(Msg<id>(parent, "childWindows"), "count"), 0u);
        EXPECT_EQ(Msg<NSUInteger>(Msg<id>(NSApp, "orderedWindows"), "count"), 1u);
    }
    EXPECT_EQ(Msg<id>(NSApp, "keyWindow"), parent) << "key status passed on to the one window left";
    parent.Release();
    EXPECT_EQ(Msg<NSUInteger>(Msg<id>(NSApp, "orderedWindows"), "count"), 0u);
    EXPECT_EQ(Msg<id>(NSApp, "keyWindow"), nil);
    EXPECT_EQ(TKVLiveObjectCount("NSThemeFrame"), frameViews);
}

}  // namespace
