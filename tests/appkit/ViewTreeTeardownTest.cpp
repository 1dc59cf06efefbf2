// A view tree as deep as a program makes it goes away with the release of its top view (or of
// its window): every view is freed by the time that release returns, without one dealloc nested
// inside another per level, which would run out of stack long before a hundred thousand.
#include "AppKitTestSupport.h"

namespace {

class ViewTreeTeardownTest : public AppKitTest {};

constexpr long kDepth = 100000;

// Views nested `depth` deep, built from the bottom up (so that no view ever has a superview to
// walk when it takes a subview); the caller owns the top one. `deepest` is the innermost.
id NestedViews(long depth, id &deepest) {
    deepest = NewAcceptingView(NSMakeRect(0, 0, 1, 1));
    id inner = deepest;
    for (long level = 1; level < depth; ++level) {
        id outer = New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10));
        Msg(outer, "addSubview:", inner);
        Msg(inner, "release");
        inner = outer;
    }
    return inner;
}

TEST_F(ViewTreeTeardownTest, AHundredThousandNestedViewsGoWithTheirTopView) {
    const long views = TKVLiveObjectCount("NSView");
    id deepest = nil;
    Owned top(NestedViews(kDepth, deepest));
    ASSERT_EQ(TKVLiveObjectCount("NSView"), views + kDepth - 1);
    ASSERT_EQ(TKVLiveObjectCount("TKVTestAcceptingView"), 1);
    ASSERT_EQ(Msg<BOOL>(deepest, "isDescendantOf:", top), YES);
    top.Release();
    EXPECT_EQ(TKVLiveObjectCount("NSView"), views);
    EXPECT_EQ(TKVLiveObjectCount("TKVTestAcceptingView"), 0);
}

TEST_F(ViewTreeTeardownTest, AHundredThousandNestedViewsGoWithTheirWindowAndItsFirstResponder) {
    const long views = TKVLiveObjectCount("NSView");
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    id deepest = nil;
    Owned top(NestedViews(kDepth, deepest));
    Msg(Msg<id>(w, "contentView"), "addSubview:", top);
    top.Release();
    ASSERT_EQ(Msg<BOOL>(w, "makeFirstResponder:", deepest), YES);
    EXPECT_EQ(Msg<id>(deepest, "window"), w);
    w.Release();
    EXPECT_EQ(TKVLiveObjectCount("NSView"), views);
    EXPECT_EQ(TKVLiveObjectCount("TKVTestAcceptingView"), 0);
}

}  // namespace
