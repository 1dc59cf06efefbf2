// The window's view hierarchy as Cocoa builds it: a frame view at its root, covering the whole
// frame, whose subview is the content view. The content view's superview is the frame view, its
// next responder the window; views below it find their window and convert to the window's base
// coordinates through it.
#include "AppKitTestSupport.h"

namespace {

class WindowFrameViewTest : public AppKitTest {
protected:
    void SetUp() override {
        AppKitTest::SetUp();
        frameViews_ = TKVLiveObjectCount("NSThemeFrame");
    }
    void TearDown() override {
        AppKitTest::TearDown();
        EXPECT_EQ(TKVLiveObjectCount("NSThemeFrame"), frameViews_) << "frame views left alive";
    }
    long frameViews_ = 0;
};

constexpr NSUInteger kTitled = NSTitledWindowMask | NSClosableWindowMask | NSResizableWindowMask;

TEST_F(WindowFrameViewTest, TheContentViewsSuperviewIsTheFrameViewCoveringTheFrame) {
    Owned w(NewWindow(NSMakeRect(100, 200, 300, 150), kTitled));  // frame (100, 200, 300, 172)
    id content = Msg<id>(w, "contentView");
    id frameView = Msg<id>(content, "superview");
    ASSERT_NE(frameView, nil);
    EXPECT_EQ(Msg<BOOL>(frameView, "isKindOfClass:", objc_getClass("NSView")), YES);
    EXPECT_NE(object_getClass(frameView), objc_getClass("NSView")) << "a class of its own";
    EXPECT_EQ(Msg<id>(frameView, "superview"), nil) << "the root of the hierarchy";
    EXPECT_EQ(Msg<id>(frameView, "window"), w);
    EXPECT_EQ(Msg<id>(frameView, "nextResponder"), w);
    EXPECT_EQ(Msg<NSRect>(frameView, "frame"), NSMakeRect(0, 0, 300, 172));
    EXPECT_EQ(Msg<NSRect>(content, "frame"), NSMakeRect(0, 0, 300, 150)) << "below the title bar";
    EXPECT_EQ(Msg<id>(content, "nextResponder"), w) << "the content view's next responder is the window";
    id subviews = Msg<id>(frameView, "subviews");
    ASSERT_EQ(Msg<NSUInteger>(subviews, "count"), 1u);
    EXPECT_EQ(Msg<id>(subviews, "objectAtIndex:", (NSUInteger)0), content);

    Msg(w, "setFrame:display:", NSMakeRect(0, 0, 400, 322), (BOOL)NO);
    EXPECT_EQ(Msg<NSRect>(frameView, "frame"), NSMakeRect(0, 0, 400, 322)) << "the frame view follows the frame";
    EXPECT_EQ(Msg<NSRect>(content, "frame"), NSMakeRect(0, 0, 400, 300));

    Msg(w, "setStyleMask:", (NSUInteger)NSBorderlessWindowMask);
    EXPECT_EQ(Msg<NSRect>(w, "frame"), NSMakeRect(0, 0, 400, 322)) << "the frame stays";
    EXPECT_EQ(Msg<NSRect>(content, "frame"), NSMakeRect(0, 0, 400, 322)) << "no title bar: content fills it";
}

TEST_F(WindowFrameViewTest, ViewsBelowTheContentViewFindTheirWindowAndItsBaseCoordinates) {
    Owned w(NewWindow(NSMakeRect(100, 200, 300, 150), kTitled));
    id content = Msg<id>(w, "contentView");
    Owned box(New("NSView", "initWithFrame:", NSMakeRect(10, 20, 50, 40)));
    Owned inner(NewAcceptingView(NSMakeRect(5, 6, 7, 8)));
    Msg(content, "addSubview:", box);
    Msg(box, "addSubview:", inner);
    EXPECT_EQ(Msg<id>(inner, "window"), w);
    EXPECT_EQ(Msg<NSPoint>(inner, "convertPoint:toView:", NSMakePoint(1, 1), (id)nil), NSMakePoint(16, 27))
        << "base coordinates start at the frame's bottom left, as the content view does";
    EXPECT_EQ(Msg<NSPoint>(inner, "convertPoint:fromView:", NSMakePoint(16, 27), (id)nil), NSMakePoint(1, 1));
    id frameView = Msg<id>(content, "superview");
    EXPECT_EQ(Msg<NSPoint>(inner, "convertPoint:toView:", NSMakePoint(0, 0), frameView), NSMakePoint(15, 26));
    EXPECT_EQ(Msg<NSPoint>(w, "convertBaseToScreen:", NSMakePoint(16, 27)), NSMakePoint(116, 227));

    // The responder chain runs up through the views to the window, past the frame view.
    EXPECT_EQ(Msg<id>(inner, "nextResponder"), box);
    EXPECT_EQ(Msg<id>(box, "nextResponder"), content);
    EXPECT_EQ(Msg<id>(content, "nextResponder"), w);
    ASSERT_EQ(Msg<BOOL>(w, "makeFirstResponder:", inner), YES);
    EXPECT_EQ(Msg<id>(w, "firstResponder"), inner);
    EXPECT_EQ(Msg<id>(inner, "undoManager"), Msg<id>(w, "undoManager"));
}

TEST_F(WindowFrameViewTest, ANewContentViewTakesTheOldOnesPlaceAndTheOldOneLeaves) {
    Owned w(NewWindow(NSMakeRect(0, 0, 200, 100)));
    id frameView = Msg<id>(Msg<id>(w, "contentView"), "superview");
    Owned old(Msg<id>(Msg<id>(w, "contentView"), "retain"));
    Owned decoration(New("NSView", "initWithFrame:", NSMakeRect(0, 100, 20, 22)));
    Msg(frameView, "addSubview:", decoration);  // something of the title bar's

    Owned view(New("NSView", "initWithFrame:", NSMakeRect(1, 2, 3, 4)));
    const unsigned long alone = TKVRetainCount(view);
    Msg(w, "setContentView:", view);
    EXPECT_EQ(Msg<id>(w, "contentView"), view);
    EXPECT_EQ(Msg<id>(view, "superview"), frameView);
    EXPECT_EQ(TKVRetainCount(view), alone + 1) << "the frame view's one retain";
    EXPECT_EQ(Msg<id>(old, "superview"), nil);
    EXPECT_EQ(Msg<id>(old, "window"), nil);
    EXPECT_EQ(Msg<id>(old, "nextResponder"), nil);
    id subviews = Msg<id>(frameView, "subviews");
    ASSERT_EQ(Msg<NSUInteger>(subviews, "count"), 2u);
    EXPECT_EQ(Msg<id>(subviews, "objectAtIndex:", (NSUInteger)0), view) << "behind what the frame draws";
    EXPECT_EQ(Msg<id>(subviews, "objectAtIndex:", (NSUInteger)1), decoration);

    EXPECT_EQ(RaisedName([&] { Msg(w, "setContentView:", frameView); }), "NSInvalidArgumentException");
    EXPECT_EQ(Msg<id>(w, "contentView"), view) << "a refused content view changes nothing";

    Msg(w, "setContentView:", (id)nil);
    EXPECT_EQ(Msg<id>(w, "contentView"), nil);
    EXPECT_EQ(TKVRetainCount(view), alone);
}

TEST_F(WindowFrameViewTest, AContentViewTakenOutOfItsFrameViewIsNoLongerTheContentView) {
    struct Case {
        const char *what;
        void (*takeOut)(id content, id otherWindow);
        bool contentOfOther;  // the view is now the other window's content view
        bool inOther;  // the view is now in the other window's hierarchy
    };
    const Case cases[] = {
        {"removed from its superview", [](id content, id) { Msg(content, "removeFromSuperview"); }, false, false},
        {"made another window's content view",
         [](id content, id other) { Msg(other, "setContentView:", content); }, true, true},
        {"added to another view",
         [](id content, id other) { Msg(Msg<id>(other, "contentView"), "addSubview:", content); }, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Owned w(NewWindow(NSMakeRect(0, 0, 200, 100)));
        Owned other(NewWindow(NSMakeRect(0, 0, 50, 50)));
        Owned content(Msg<id>(Msg<id>(w, "contentView"), "retain"));
        c.takeOut(content, other);
        EXPECT_EQ(Msg<id>(w, "contentView"), nil);
        EXPECT_EQ(Msg<id>(other, "contentView") == content, c.contentOfOther);
        EXPECT_EQ(Msg<id>(content, "window"), c.inOther ? other : nil);
        EXPECT_NE(Msg<id>(content, "nextResponder"), w);
        Msg(w, "setContentView:", content);  // and back
        EXPECT_EQ(Msg<id>(w, "contentView"), content);
        EXPECT_EQ(Msg<id>(content, "window"), w);
        EXPECT_EQ(Msg<id>(content, "nextResponder"), w);
    }
}

TEST_F(WindowFrameViewTest, AViewThatOutlivesItsWindowKeepsNoTraceOfIt) {
    Owned w(NewWindow(NSMakeRect(0, 0, 200, 100)));
    Owned content(Msg<id>(Msg<id>(w, "contentView"), "retain"));
    Owned frameView(Msg<id>(Msg<id>(content, "superview"), "retain"));
    w.Release();
    EXPECT_EQ(Msg<id>(content, "window"), nil);
    EXPECT_EQ(Msg<id>(content, "superview"), frameView);
    EXPECT_EQ(Msg<id>(content, "nextResponder"), nil);
    EXPECT_EQ(Msg<id>(frameView, "window"), nil);
    EXPECT_EQ(Msg<id>(frameView, "nextResponder"), nil);
}

}  // namespace
