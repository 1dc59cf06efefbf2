// The animator proxy of a view or window: a message through it does what the message to the
// object does, at once; one proxy per object; it keeps its object only while held elsewhere.
#include "AppKitTestSupport.h"

namespace {

class AnimatorTest : public AppKitTest {};

TEST_F(AnimatorTest, MessagesThroughTheProxyChangeTheObjectAtOnce) {
    Owned view(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10)));
    Owned window(NewWindow(NSMakeRect(0, 0, 100, 100)));
    id viewAnimator = Msg<id>(view, "animator");
    id windowAnimator = Msg<id>(window, "animator");
    ASSERT_NE(viewAnimator, view.get());
    ASSERT_NE(windowAnimator, window.get());

    Msg(viewAnimator, "setFrame:", NSMakeRect(5, 6, 70, 80));
    EXPECT_EQ(Msg<NSRect>(view, "frame"), NSMakeRect(5, 6, 70, 80));
    EXPECT_EQ(Msg<NSRect>(viewAnimator, "frame"), NSMakeRect(5, 6, 70, 80)) << "getters answer the object's state";
    Msg(viewAnimator, "setAlphaValue:", 0.5f);
    EXPECT_EQ(Msg<CGFloat>(view, "alphaValue"), 0.5f);

    Msg(windowAnimator, "setFrame:display:", NSMakeRect(20, 30, 200, 150), (BOOL)NO);
    EXPECT_EQ(Msg<NSRect>(window, "frame"), NSMakeRect(20, 30, 200, 150));
    Msg(windowAnimator, "setAlphaValue:", 0.25f);
    EXPECT_EQ(Msg<CGFloat>(window, "alphaValue"), 0.25f);

    EXPECT_TRUE(Msg<BOOL>(viewAnimator, "isKindOfClass:", objc_getClass("NSView"))) << "it passes for its view";
    EXPECT_EQ(Msg<Class>(windowAnimator, "class"), objc_getClass("NSWindow"));
    EXPECT_TRUE(Msg<BOOL>(viewAnimator, "isProxy"));
    EXPECT_EQ(RaisedName([&] { Msg(viewAnimator, "noSuchMessage"); }), "NSInvalidArgumentException");
}

TEST_F(AnimatorTest, OneProxyPerObjectKeepingItsObjectOnlyWhileHeldElsewhere) {
    const long views = TKVLiveObjectCount("NSView");
    id view = New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10));
    id proxy = Msg<id>(view, "animator");
    EXPECT_EQ(Msg<id>(view, "animator"), proxy) << "the same proxy every time";
    EXPECT_EQ(Msg<id>(proxy, "animator"), proxy) << "the proxy's animator is its object's";
    EXPECT_EQ(Msg<NSUInteger>(view, "retainCount"), 1u) << "an unheld proxy does not keep the view";

    Msg<id>(proxy, "retain");
    EXPECT_EQ(Msg<NSUInteger>(view, "retainCount"), 2u) << "a held proxy keeps its view";
    Msg(view, "release");
    EXPECT_EQ(TKVLiveObjectCount("NSView"), views + 1);
    Msg(proxy, "setFrame:", NSMakeRect(1, 2, 3, 4));
    EXPECT_EQ(Msg<NSRect>(proxy, "frame"), NSMakeRect(1, 2, 3, 4));
    Msg(proxy, "release");
    EXPECT_EQ(TKVLiveObjectCount("NSView"), views) << "the last holder's release takes view and proxy";
    EXPECT_EQ(TKVLiveObjectCount("NSAnimatorProxy"), 0);

    {
        ScopedPool pool;
        id other = New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10));
        Msg<id>(Msg<id>(Msg<id>(other, "animator"), "retain"), "autorelease");
        Msg(other, "release");
        EXPECT_EQ(TKVLiveObjectCount("NSView"), views + 1) << "an autoreleased proxy keeps its view until the pool goes";
    }
    EXPECT_EQ(TKVLiveObjectCount("NSView"), views);
    EXPECT_EQ(TKVLiveObjectCount("NSAnimatorProxy"), 0);
}

}  // namespace
