// NSView's hierarchy and geometry as far as a window's content needs them, and NSResponder's
// chain.
#include "AppKitTestSupport.h"

namespace {

class ViewTest : public AppKitTest {};

TEST_F(ViewTest, HierarchyOwnsSubviewsAndLinksTheResponderChain) {
    Owned root(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 100, 100)));
    Owned a(New("NSView", "initWithFrame:", NSMakeRect(1, 1, 10, 10)));
    Owned b(New("NSView", "initWithFrame:", NSMakeRect(2, 2, 10, 10)));
    const unsigned long count = TKVRetainCount(a);
    Msg(root, "addSubview:", a);
    Msg(root, "addSubview:", b);
    a.Release();
    b.Release();
    EXPECT_EQ(TKVRetainCount(a), count) << "the superview holds one retain";

    id subviews = Msg<id>(root, "subviews");
    ASSERT_EQ(Msg<NSUInteger>(subviews, "count"), 2u);
    EXPECT_EQ(Msg<id>(subviews, "objectAtIndex:", (NSUInteger)0), a) << "back to front, in order added";
    EXPECT_EQ(Msg<id>(subviews, "objectAtIndex:", (NSUInteger)1), b);
    EXPECT_EQ(Msg<id>(a, "superview"), root);
    EXPECT_EQ(Msg<id>(a, "nextResponder"), root);
    EXPECT_EQ(Msg<BOOL>(a, "isDescendantOf:", root), YES);
    EXPECT_EQ(Msg<BOOL>(root, "isDescendantOf:", a), NO);
    EXPECT_EQ(Msg<id>(a, "ancestorSharedWithView:", b), root);

    // Moving a view to another superview takes it out of the first.
    Msg(b, "addSubview:", a);
    EXPECT_EQ(Msg<NSUInteger>(Msg<id>(root, "subviews"), "count"), 1u);
    EXPECT_EQ(Msg<id>(a, "superview"), b);
    EXPECT_EQ(RaisedName([&] { Msg(a, "addSubview:", root); }), "") << "a view cannot contain its ancestor";
    EXPECT_EQ(Msg<id>(root, "superview"), nil) << "so nothing happens";
    EXPECT_EQ(RaisedName([&] { Msg(a, "addSubview:", (id)nil); }), "");
    EXPECT_EQ(Msg<NSUInteger>(Msg<id>(a, "subviews"), "count"), 0u);

    const long views = TKVLiveObjectCount("NSView");
    root.Release();
    EXPECT_EQ(TKVLiveObjectCount("NSView"), views - 3) << "releasing the root frees the tree";
}

TEST_F(ViewTest, RemovedViewLosesSuperviewWindowAndChain) {
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    Owned v(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10)));
    Msg(Msg<id>(w, "contentView"), "addSubview:", v);
    EXPECT_EQ(Msg<id>(v, "window"), w);
    Msg(v, "removeFromSuperview");
    EXPECT_EQ(Msg<id>(v, "superview"), nil);
    EXPECT_EQ(Msg<id>(v, "window"), nil);
    EXPECT_EQ(Msg<id>(v, "nextResponder"), nil);
}

TEST_F(ViewTest, FrameAndBounds) {
    Owned v(New("NSView", "initWithFrame:", NSMakeRect(5, 20, 30, 40)));
    EXPECT_EQ(Msg<NSRect>(v, "bounds"), NSMakeRect(0, 0, 30, 40));
    Msg(v, "setFrameOrigin:", NSMakePoint(5, 10));
    EXPECT_EQ(Msg<NSRect>(v, "frame"), NSMakeRect(5, 10, 30, 40));
    Msg(v, "setFrameSize:", NSMakeSize(60, 20));
    EXPECT_EQ(Msg<NSRect>(v, "frame"), NSMakeRect(5, 10, 60, 20));
    EXPECT_EQ(Msg<NSRect>(v, "bounds"), NSMakeRect(0, 0, 60, 20)) << "unscaled bounds follow the frame";
    Msg(v, "setBoundsSize:", NSMakeSize(120, 40));
    Msg(v, "setFrameSize:", NSMakeSize(30, 10));
    EXPECT_EQ(Msg<NSRect>(v, "bounds").size, NSMakeSize(60, 20)) << "scaled bounds keep their scale";
    v.Release();

    Owned plain(New("NSView", "init"));
    EXPECT_EQ(Msg<NSRect>(plain, "frame"), NSMakeRect(0, 0, 0, 0));
}

// window content (0, 0, 200, 100) > outer at (10, 20) with bounds scaled by 2 > inner at (5, 5)
TEST_F(ViewTest, CoordinatesConvertThroughFramesAndBoundsScale) {
    Owned w(NewWindow(NSMakeRect(300, 300, 200, 100)));
    id content = Msg<id>(w, "contentView");
    Owned outer(New("NSView", "initWithFrame:", NSMakeRect(10, 20, 100, 50)));
    Msg(outer, "setBoundsSize:", NSMakeSize(200, 100));  // each outer unit is half a point
    Owned inner(New("NSView", "initWithFrame:", NSMakeRect(5, 5, 20, 20)));
    Msg(content, "addSubview:", outer);
    Msg(outer, "addSubview:", inner);

    EXPECT_EQ(Msg<NSPoint>(inner, "convertPoint:toView:", NSMakePoint(2, 4), (id)nil), NSMakePoint(13.5f, 24.5f))
        << "to the window's base coordinates";
    EXPECT_EQ(Msg<NSPoint>(inner, "convertPoint:fromView:", NSMakePoint(13.5f, 24.5f), (id)nil), NSMakePoint(2, 4));
    EXPECT_EQ(Msg<NSPoint>(inner, "convertPoint:toView:", NSMakePoint(0, 0), outer), NSMakePoint(5, 5));
    EXPECT_EQ(Msg<NSPoint>(outer, "convertPoint:fromView:", NSMakePoint(0, 0), inner), NSMakePoint(5, 5));
    EXPECT_EQ(Msg<NSSize>(inner, "convertSize:toView:", NSMakeSize(10, 10), content), NSMakeSize(5, 5));
    EXPECT_EQ(Msg<NSSize>(inner, "convertSize:fromView:", NSMakeSize(5, 5), content), NSMakeSize(10, 10));
    EXPECT_EQ(Msg<NSRect>(inner, "convertRect:toView:", NSMakeRect(0, 0, 20, 20), content),
              NSMakeRect(12.5f, 22.5f, 10, 10));
    EXPECT_EQ(Msg<NSRect>(content, "convertRect:fromView:", NSMakeRect(0, 0, 20, 20), inner),
              NSMakeRect(12.5f, 22.5f, 10, 10));
    EXPECT_EQ(Msg<NSPoint>(w, "convertBaseToScreen:", Msg<NSPoint>(inner, "convertPoint:toView:", NSMakePoint(0, 0), (id)nil)),
              NSMakePoint(312.5f, 322.5f))
        << "view, base and screen coordinates chain";
    EXPECT_EQ(Msg<BOOL>(inner, "isRotatedOrScaledFromBase"), YES);
    EXPECT_EQ(Msg<BOOL>(inner, "isRotatedFromBase"), NO);

    Owned stranger(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10)));
    EXPECT_EQ(Msg<NSPoint>(inner, "convertPoint:toView:", NSMakePoint(0, 0), stranger),
              Msg<NSPoint>(inner, "convertPoint:toView:", NSMakePoint(0, 0), (id)nil))
        << "a view of another hierarchy, at the origin of its plane";
}

TEST_F(ViewTest, VisibilityAndClipping) {
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    Owned parent(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 50, 50)));
    Owned child(New("NSView", "initWithFrame:", NSMakeRect(40, 40, 30, 30)));
    Msg(Msg<id>(w, "contentView"), "addSubview:", parent);
    Msg(parent, "addSubview:", child);
    EXPECT_EQ(Msg<NSRect>(child, "visibleRect"), NSMakeRect(0, 0, 10, 10)) << "clipped by the parent";
    EXPECT_EQ(Msg<BOOL>(child, "canDraw"), YES);
    Msg(parent, "setHidden:", (BOOL)YES);
    EXPECT_EQ(Msg<BOOL>(child, "isHidden"), NO);
    EXPECT_EQ(Msg<BOOL>(child, "isHiddenOrHasHiddenAncestor"), YES);
    EXPECT_EQ(Msg<BOOL>(child, "canDraw"), NO);
    EXPECT_EQ(Msg<id>(child, "opaqueAncestor"), Msg<id>(Msg<id>(w, "contentView"), "superview"))
        << "no opaque view: the outermost, the window's frame view";
}

TEST_F(ViewTest, StoredStateStartsAtCocoasDefaults) {
    Owned v(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10)));
    struct Flag {
        const char *getter, *setter;
        BOOL initial;
    };
    for (const Flag &f : {Flag{"isHidden", "setHidden:", NO}, Flag{"needsDisplay", "setNeedsDisplay:", NO},
                          Flag{"autoresizesSubviews", "setAutoresizesSubviews:", YES},
                          Flag{"wantsLayer", "setWantsLayer:", NO},
                          Flag{"wantsRestingTouches", "setWantsRestingTouches:", NO},
                          Flag{"acceptsTouchEvents", "setAcceptsTouchEvents:", NO},
                          Flag{"canDrawConcurrently", "setCanDrawConcurrently:", NO}}) {
        EXPECT_EQ(Msg<BOOL>(v, f.getter), f.initial) << f.getter;
        Msg(v, f.setter, (BOOL)!f.initial);
        EXPECT_EQ(Msg<BOOL>(v, f.getter), (BOOL)!f.initial) << f.setter;
    }
    Msg(v, "setAutoresizingMask:", (NSUInteger)(NSViewWidthSizable | NSViewMaxYMargin));
    EXPECT_EQ(Msg<NSUInteger>(v, "autoresizingMask"), (NSUInteger)(NSViewWidthSizable | NSViewMaxYMargin));
    Msg(v, "setFrameRotation:", 0.1f);
    EXPECT_EQ(Msg<CGFloat>(v, "frameRotation"), 0.1f);
    EXPECT_EQ(Msg<BOOL>(v, "isRotatedFromBase"), YES);
    EXPECT_EQ(Msg<CGFloat>(v, "alphaValue"), 1.0f);
    Msg(v, "setToolTip:", Str("Tip"));
    EXPECT_EQ(Text(Msg<id>(v, "toolTip")), "Tip");
    Msg(v, "setToolTip:", (id)nil);
    EXPECT_EQ(Msg<id>(v, "toolTip"), nil);
    Msg(v, "scaleUnitSquareToSize:", NSMakeSize(2, 4));
    EXPECT_EQ(Msg<NSRect>(v, "bounds"), NSMakeRect(0, 0, 5, 2.5f));
}

TEST_F(ViewTest, SubviewsFollowTheirAutoresizingMasksWhenTheWindowResizes) {
    struct Case {
        NSUInteger mask;
        NSRect after;  // frame (10, 10, 50, 20) after the content grows by (40, 20)
    };
    const Case cases[] = {
        {NSViewNotSizable, NSMakeRect(10, 10, 50, 20)},
        {NSViewWidthSizable | NSViewHeightSizable, NSMakeRect(10, 10, 90, 40)},
        {NSViewMinXMargin | NSViewMinYMargin, NSMakeRect(50, 30, 50, 20)},
        {NSViewWidthSizable | NSViewMaxXMargin, NSMakeRect(10, 10, 70, 20)},
        {NSViewMinXMargin | NSViewWidthSizable | NSViewMaxXMargin | NSViewMaxYMargin,
         NSMakeRect(10 + 40.0f / 3, 10, 50 + 40.0f / 3, 20)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        Owned w(NewWindow(NSMakeRect(0, 0, 200, 100)));
        Owned v(New("NSView", "initWithFrame:", NSMakeRect(10, 10, 50, 20)));
        Msg(v, "setAutoresizingMask:", c.mask);
        Msg(Msg<id>(w, "contentView"), "addSubview:", v);
        Msg(w, "setContentSize:", NSMakeSize(240, 120));
        EXPECT_EQ(Msg<NSRect>(v, "frame"), c.after);
        v.Release();
        w.Release();
    }
    Owned w(NewWindow(NSMakeRect(0, 0, 200, 100)));
    Msg(Msg<id>(w, "contentView"), "setAutoresizesSubviews:", (BOOL)NO);
    Owned v(New("NSView", "initWithFrame:", NSMakeRect(10, 10, 50, 20)));
    Msg(v, "setAutoresizingMask:", (NSUInteger)NSViewWidthSizable);
    Msg(Msg<id>(w, "contentView"), "addSubview:", v);
    Msg(w, "setContentSize:", NSMakeSize(240, 120));
    EXPECT_EQ(Msg<NSRect>(v, "frame"), NSMakeRect(10, 10, 50, 20)) << "autoresizing switched off";
}

TEST_F(ViewTest, ResponderChainEndsInABeepForKeysOnly) {
    Owned lone(New("NSResponder", "init"));
    Owned view(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10)));
    Msg(view, "setNextResponder:", lone);
    EXPECT_EQ(Msg<id>(view, "nextResponder"), lone);

    const unsigned long beeps = TKVBeepCount();
    Msg(view, "mouseDown:", (id)nil);
    EXPECT_EQ(TKVBeepCount(), beeps) << "unhandled mouse events are ignored";
    Msg(view, "keyDown:", (id)nil);
    EXPECT_EQ(TKVBeepCount(), beeps + 1) << "an unhandled key press beeps at the end of the chain";

    EXPECT_EQ(Msg<BOOL>(view, "tryToPerform:with:", sel_registerName("noSuchAction:"), (id)nil), NO);
    EXPECT_EQ(Msg<BOOL>(view, "tryToPerform:with:", sel_registerName("keyDown:"), (id)nil), YES);
    EXPECT_EQ(Msg<BOOL>(view, "acceptsFirstResponder"), NO);

    id screen = Msg<id>("NSScreen", "mainScreen");
    EXPECT_EQ(RaisedName([&] { Msg(view, "setNextResponder:", screen); }), "") << "any object is taken";
    EXPECT_EQ(Msg<id>(view, "nextResponder"), screen);
    EXPECT_EQ(RaisedName([&] { Msg(view, "keyDown:", (id)nil); }), "NSInvalidArgumentException")
        << "a next responder that does not answer the event message";
    Msg(view, "setNextResponder:", lone);
    Owned menu(New("NSMenu", "initWithTitle:", Str("Context")));
    Msg(view, "setMenu:", menu);
    menu.Release();
    EXPECT_EQ(Text(Msg<id>(Msg<id>(view, "menu"), "title")), "Context") << "the responder keeps its menu";
}

}  // namespace
