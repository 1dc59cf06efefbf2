// NSView's hierarchy: positioned insertion, replacement, removal, the relations between views and
// who owns whom, and what leaving a window or hiding does to the window's first responder.
#include "AppKitTestSupport.h"

#include <string>
#include <vector>

namespace {

BOOL Yes(objc_object *, SEL) { return YES; }

Class OpaqueViewClass() {
    static Class cls = [] {
        Class c = objc_allocateClassPair(objc_getClass("NSView"), "HierarchyOpaqueView", 0);
        objc::AddMethod(c, "isOpaque", &Yes);
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

class ViewHierarchyTest : public AppKitTest {
protected:
    void TearDown() override {
        AppKitTest::TearDown();
        EXPECT_EQ(TKVLiveObjectCount("HierarchyOpaqueView"), 0);
    }
    // A view named by its frame's x, so that the order of subviews reads as a list of numbers.
    static id Numbered(int n) { return New("NSView", "initWithFrame:", NSMakeRect(CGFloat(n), 0, 1, 1)); }
    static std::vector<int> Order(id view) {
        std::vector<int> order;
        id subviews = Msg<id>(view, "subviews");
        for (NSUInteger i = 0, n = Msg<NSUInteger>(subviews, "count"); i < n; ++i)
            order.push_back(int(Msg<NSRect>(Msg<id>(subviews, "objectAtIndex:", i), "frame").origin.x));
        return order;
    }
    static void Position(id parent, id child, NSWindowOrderingMode place, id other) {
        Msg(parent, "addSubview:positioned:relativeTo:", child, place, other);
    }
};

TEST_F(ViewHierarchyTest, PositionedInsertionPutsTheViewDirectlyAboveOrBelowAnother) {
    Owned parent(Numbered(0));
    Owned v[8];
    for (int i = 1; i < 8; ++i) v[i] = Owned(Numbered(i));
    Owned stranger(Numbered(99));
    Msg(parent, "addSubview:", v[1]);
    Msg(parent, "addSubview:", v[2]);
    Msg(parent, "addSubview:", v[3]);

    Position(parent, v[4], NSWindowBelow, v[2]);
    EXPECT_EQ(Order(parent), (std::vector<int>{1, 4, 2, 3}));
    Position(parent, v[5], NSWindowAbove, v[1]);
    EXPECT_EQ(Order(parent), (std::vector<int>{1, 5, 4, 2, 3}));
    Position(parent, v[6], NSWindowBelow, (id)nil);
    EXPECT_EQ(Order(parent), (std::vector<int>{6, 1, 5, 4, 2, 3})) << "below every sibling";
    Position(parent, v[7], NSWindowAbove, stranger);
    EXPECT_EQ(Order(parent), (std::vector<int>{6, 1, 5, 4, 2, 3, 7})) << "relative to a view that is no subview";
    // A subview already there moves.
    Position(parent, v[6], NSWindowAbove, v[3]);
    EXPECT_EQ(Order(parent), (std::vector<int>{1, 5, 4, 2, 3, 6, 7}));
    Position(parent, v[6], NSWindowBelow, v[6]);
    EXPECT_EQ(Order(parent), (std::vector<int>{6, 1, 5, 4, 2, 3, 7})) << "relative to itself: it has just left";

    for (int i = 4; i < 8; ++i) {
        EXPECT_EQ(Msg<id>(v[i], "superview"), parent);
        EXPECT_EQ(Msg<id>(v[i], "nextResponder"), parent);
    }
    EXPECT_EQ(RaisedName([&] { Position(parent, stranger, NSWindowOut, v[1]); }), "NSInvalidArgumentException");
    EXPECT_EQ(RaisedName([&] { Position(parent, (id)nil, NSWindowAbove, v[1]); }), "");
    EXPECT_EQ(RaisedName([&] { Position(v[1], parent, NSWindowAbove, (id)nil); }), "")
        << "a view cannot contain its ancestor: nothing happens";
    EXPECT_EQ(Msg<id>(stranger, "superview"), nil);
    EXPECT_EQ(Msg<id>(parent, "superview"), nil);
    EXPECT_EQ(Order(parent), (std::vector<int>{6, 1, 5, 4, 2, 3, 7}));

    for (int i = 1; i < 8; ++i) v[i].Release();
    stranger.Release();
    const long views = TKVLiveObjectCount("NSView");
    parent.Release();
    EXPECT_EQ(TKVLiveObjectCount("NSView"), views - 8) << "the parent held the seven subviews";
}

TEST_F(ViewHierarchyTest, ReplacementTakesTheOldViewsPlaceAndReleasesIt) {
    Owned parent(Numbered(0)), other(Numbered(50));
    Owned a(Numbered(1)), b(Numbered(2)), c(Numbered(3)), x(Numbered(9));
    for (id v : {a.get(), b.get(), c.get()}) Msg(parent, "addSubview:", v);
    Msg(other, "addSubview:", x);
    const unsigned long held = TKVRetainCount(b);

    Msg(parent, "replaceSubview:with:", b, x);
    EXPECT_EQ(Order(parent), (std::vector<int>{1, 9, 3}));
    EXPECT_EQ(Order(other), (std::vector<int>{})) << "the new view left its old superview";
    EXPECT_EQ(Msg<id>(x, "superview"), parent);
    EXPECT_EQ(Msg<id>(x, "nextResponder"), parent);
    EXPECT_EQ(Msg<id>(b, "superview"), nil);
    EXPECT_EQ(Msg<id>(b, "nextResponder"), nil);
    EXPECT_EQ(TKVRetainCount(b), held - 1) << "the parent gave its retain on the old view back";

    // A sibling replaces another: it leaves its own place first.
    Msg(parent, "replaceSubview:with:", a, c);
    EXPECT_EQ(Order(parent), (std::vector<int>{3, 9}));
    // Nothing happens for a view that is no subview, nor for a view replaced by itself.
    Msg(parent, "replaceSubview:with:", b, a);
    Msg(parent, "replaceSubview:with:", x, x);
    EXPECT_EQ(Order(parent), (std::vector<int>{3, 9}));
    EXPECT_EQ(Msg<id>(a, "superview"), nil);
    // Nor for nil on either side, nor for a replacement that would contain its ancestor.
    EXPECT_EQ(RaisedName([&] { Msg(parent, "replaceSubview:with:", x, (id)nil); }), "");
    EXPECT_EQ(RaisedName([&] { Msg(parent, "replaceSubview:with:", (id)nil, a); }), "");
    EXPECT_EQ(RaisedName([&] { Msg(x, "replaceSubview:with:", x, parent); }), "");
    EXPECT_EQ(Order(parent), (std::vector<int>{3, 9})) << "a replacement that cannot be made changes nothing";
    EXPECT_EQ(Msg<id>(a, "superview"), nil);
    EXPECT_EQ(Msg<id>(parent, "superview"), nil);

}

TEST_F(ViewHierarchyTest, RelationsBetweenViews) {
    // root > left > leftChild; root > right (opaque) > rightChild
    Owned root(Numbered(0)), left(Numbered(1)), leftChild(Numbered(2)), rightChild(Numbered(4));
    Owned right(Msg<id>(Msg<id>(OpaqueViewClass(), "alloc"), "initWithFrame:", NSMakeRect(3, 0, 1, 1)));
    Msg(root, "addSubview:", left);
    Msg(left, "addSubview:", leftChild);
    Msg(root, "addSubview:", right);
    Msg(right, "addSubview:", rightChild);

    EXPECT_EQ(Msg<id>(leftChild, "ancestorSharedWithView:", rightChild), root);
    EXPECT_EQ(Msg<id>(leftChild, "ancestorSharedWithView:", left), left) << "an ancestor is shared with itself";
    EXPECT_EQ(Msg<id>(left, "ancestorSharedWithView:", leftChild), left);
    EXPECT_EQ(Msg<id>(leftChild, "ancestorSharedWithView:", leftChild), leftChild);
    Owned stranger(Numbered(9));
    EXPECT_EQ(Msg<id>(leftChild, "ancestorSharedWithView:", stranger), nil);
    EXPECT_EQ(Msg<id>(leftChild, "ancestorSharedWithView:", (id)nil), nil);

    EXPECT_EQ(Msg<BOOL>(leftChild, "isDescendantOf:", root), YES);
    EXPECT_EQ(Msg<BOOL>(leftChild, "isDescendantOf:", leftChild), YES) << "a view descends from itself";
    EXPECT_EQ(Msg<BOOL>(leftChild, "isDescendantOf:", right), NO);
    EXPECT_EQ(Msg<BOOL>(root, "isDescendantOf:", (id)nil), NO);

    EXPECT_EQ(Msg<id>(rightChild, "opaqueAncestor"), right);
    EXPECT_EQ(Msg<id>(right, "opaqueAncestor"), right) << "the view itself";
    EXPECT_EQ(Msg<id>(leftChild, "opaqueAncestor"), root) << "none opaque: the outermost";
    EXPECT_EQ(Msg<BOOL>(left, "isOpaque"), NO);
    EXPECT_EQ(Msg<BOOL>(left, "isFlipped"), NO);

    EXPECT_EQ(Msg<id>(root, "superview"), nil);
    EXPECT_EQ(Msg<id>(leftChild, "window"), nil);
    EXPECT_EQ(Msg<BOOL>(leftChild, "canDraw"), NO) << "outside a window nothing is drawn";

}

TEST_F(ViewHierarchyTest, LeavingTheWindowOrHidingGivesTheFirstResponderBackToTheWindow) {
    struct Case {
        const char *what;
        void (*leave)(id outer, id inner, id content);
    };
    const Case cases[] = {
        {"removed", [](id outer, id, id) { Msg(outer, "removeFromSuperview"); }},
        {"replaced", [](id outer, id, id content) {
             Owned other(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 5, 5)));
             Msg(content, "replaceSubview:with:", outer, other);
         }},
        {"hidden", [](id outer, id, id) { Msg(outer, "setHidden:", (BOOL)YES); }},
        {"moved out", [](id, id inner, id) {
             Owned elsewhere(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 5, 5)));
             Msg(elsewhere, "addSubview:", inner);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
        id content = Msg<id>(w, "contentView");
        Owned outer(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 50, 50)));
        Owned inner(NewAcceptingView(NSMakeRect(0, 0, 10, 10)));
        Msg(content, "addSubview:", outer);
        Msg(outer, "addSubview:", inner);
        ASSERT_EQ(Msg<BOOL>(w, "makeFirstResponder:", inner), YES);
        ASSERT_EQ(Msg<id>(w, "firstResponder"), inner);
        c.leave(outer, inner, content);
        EXPECT_EQ(Msg<id>(w, "firstResponder"), w);
        w.Release();
    }

    // Showing again, or hiding a view that does not hold the first responder, changes nothing.
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    Owned a(NewAcceptingView(NSMakeRect(0, 0, 10, 10)));
    Owned b(New("NSView", "initWithFrame:", NSMakeRect(0, 0, 10, 10)));
    Msg(Msg<id>(w, "contentView"), "addSubview:", a);
    Msg(Msg<id>(w, "contentView"), "addSubview:", b);
    Msg<BOOL>(w, "makeFirstResponder:", a);
    Msg(b, "setHidden:", (BOOL)YES);
    Msg(a, "setHidden:", (BOOL)NO);
    EXPECT_EQ(Msg<id>(w, "firstResponder"), a);
}

TEST_F(ViewHierarchyTest, SubviewsAreTheViewsOwnArrayBackToFront) {
    Owned parent(Numbered(0));
    id subviews = Msg<id>(parent, "subviews");
    EXPECT_EQ(Msg<NSUInteger>(subviews, "count"), 0u);
    Owned a(Numbered(1)), b(Numbered(2));
    const unsigned long alone = TKVRetainCount(a);
    Msg(parent, "addSubview:", a);
    Msg(parent, "addSubview:", b);
    EXPECT_EQ(Msg<id>(parent, "subviews"), subviews) << "one array for the view's life";
    EXPECT_EQ(Order(parent), (std::vector<int>{1, 2}));
    EXPECT_EQ(TKVRetainCount(a), alone + 1) << "the superview's one retain, however often it was asked";
    Msg(a, "removeFromSuperview");
    EXPECT_EQ(Msg<NSUInteger>(subviews, "count"), 1u) << "the array follows the hierarchy";
    EXPECT_EQ(TKVRetainCount(a), alone);
}

}  // namespace
