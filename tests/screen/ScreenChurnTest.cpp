// Windows opened and closed on the display many times over give back everything: the kit's
// objects and the X windows.
#include "ScreenSupport.h"

#include <chrono>
#include <cstdio>

namespace {

class ScreenChurnTest : public ScreenTest {};

TEST_F(ScreenChurnTest, TenThousandWindowsOpenedAndClosedLeaveNothing) {
    const int kWindows = 10000;
    auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < kWindows; ++i) {
        ScopedPool pool;
        id w = NewWindow(NSMakeRect(100 + i % 50, 100 + i % 30, 120, 80));
        Msg(w, "setTitle:", Str("churn"));
        Msg(w, "makeKeyAndOrderFront:", (id)nil);
        Msg(Msg<id>(w, "contentView"), "setNeedsDisplay:", (BOOL)YES);
        TKVScreenTurn(0);  // mapped, displayed, flushed
        Msg(w, "close");  // released when closed
    }
    Settle();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%d windows shown and closed in %.2f s (%.0f us each)\n", kWindows, seconds, seconds * 1e6 / kWindows);
    EXPECT_EQ(TKVLiveObjectCount("NSWindow"), 0);
    EXPECT_EQ(TKVLiveObjectCount("NSView"), 0);
    EXPECT_EQ(TKVLiveObjectCount("NSThemeFrame"), 0);
    size_t mirrors = 0;  // X windows of the kit's: the ones of its window class
    for (Window w : Stack()) mirrors += Property(w, "WM_CLASS").rfind("tkvhost", 0) == 0;
    EXPECT_EQ(mirrors, 0u) << "X windows left on the display";
}

}  // namespace
