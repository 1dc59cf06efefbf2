// What a view keeps so that hierarchy operations do not grow with the tree: where each subview
// stands among its siblings, which window a view is in, and conversions between neighbouring
// views. Each is checked against what the plain definition answers: the order of -subviews
// against a list kept beside it, -window against the outermost ancestor's window, and a
// conversion between two views against the same conversion through the base coordinates.
#include "AppKitTestSupport.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

BOOL Yes(objc_object *, SEL) { return YES; }

Class FlippedViewClass() {
    static Class cls = [] {
        Class c = objc_allocateClassPair(objc_getClass("NSView"), "StructureFlippedView", 0);
        objc::AddMethod(c, "isFlipped", &Yes);
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

long gDrawn = 0;
void CountDrawRect(objc_object *, SEL, NSRect) { ++gDrawn; }

Class CountingViewClass() {
    static Class cls = [] {
        Class c = objc_allocateClassPair(objc_getClass("NSView"), "StructureCountingView", 0);
        objc::AddMethod(c, "drawRect:", &CountDrawRect);
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

class ViewTreeStructureTest : public AppKitTest {
protected:
    void TearDown() override {
        AppKitTest::TearDown();
        EXPECT_EQ(TKVLiveObjectCount("StructureFlippedView"), 0);
        EXPECT_EQ(TKVLiveObjectCount("StructureCountingView"), 0);
    }
    // A view named by its frame's x, so that the order of subviews reads as a list of numbers.
    static id Numbered(int n) { return New("NSView", "initWithFrame:", NSMakeRect(CGFloat(n), 0, 1, 1)); }
    static int Number(id view) { return int(Msg<NSRect>(view, "frame").origin.x); }
    static std::vector<int> Order(id view) {
        std::vector<int> order;
        id subviews = Msg<id>(view, "subviews");
        for (NSUInteger i = 0, n = Msg<NSUInteger>(subviews, "count"); i < n; ++i)
            order.push_back(Number(Msg<id>(subviews, "objectAtIndex:", i)));
        return order;
    }
};

// Every kind of change at every kind of position (front, back, middle, relative to a sibling,
// the same view again), on a parent of 10,000 subviews, in an order that keeps mixing them: the
// order of -subviews stays that of a list changed the same way, each view stays with the parent
// it is in, and every view goes when the test gives up its references.
TEST_F(ViewTreeStructureTest, SubviewOrderFollowsEveryChangeAmongTenThousand) {
    constexpr int kCount = 10000;
    const long views = TKVLiveObjectCount("NSView");
    Owned parent(Numbered(-1));
    std::vector<Owned> all;
    std::vector<int> model;
    for (int i = 0; i < kCount; ++i) {
        all.emplace_back(Numbered(i));
        Msg(parent, "addSubview:", all.back());
        model.push_back(i);
    }
    std::vector<int> outside;  // made but not in the parent
    int next = kCount;
    auto fresh = [&] {
        all.emplace_back(Numbered(next));
        return next++;
    };
    auto view = [&](int n) -> id { return all[size_t(n)]; };
    auto at = [&](size_t index) { return model[index]; };
    auto erase = [&](int n) { model.erase(std::find(model.begin(), model.end(), n)); };

    // The middle one leaves: its neighbours close up.
    Msg(view(kCount / 2), "removeFromSuperview");
    erase(kCount / 2);
    outside.push_back(kCount / 2);
    ASSERT_EQ(Order(parent), model);

    enum Change { RemoveFront, RemoveBack, RemoveMiddle, AddAtEnd, AddBelowAll, AddAboveSibling, AddBelowSibling,
                  ReaddExisting, ReplaceMiddle, AddToItself, kChanges };
    std::mt19937 random(20270102);
    auto somewhere = [&] { return size_t(random() % model.size()); };
    auto takeOutside = [&] {
        if (outside.empty()) return fresh();
        int n = outside.back();
        outside.pop_back();
        return n;
    };
    for (int step = 0; step < 3000; ++step) {
        Change change = Change(random() % kChanges);
        switch (change) {
        case RemoveFront:
        case RemoveBack:
        case RemoveMiddle: {
            size_t index = change == RemoveFront ? 0 : change == RemoveBack ? model.size() - 1 : somewhere();
            int n = at(index);
            Msg(view(n), "removeFromSuperview");
            ASSERT_EQ(Msg<id>(view(n), "superview"), nil);
            model.erase(model.begin() + long(index));
            outside.push_back(n);
            break;
        }
        case AddAtEnd: {
            int n = takeOutside();
            Msg(parent, "addSubview:", view(n));
            model.push_back(n);
            break;
        }
        case AddBelowAll: {
            int n = takeOutside();
            Msg(parent, "addSubview:positioned:relativeTo:", view(n), NSWindowOrderingMode(NSWindowBelow), (id)nil);
            model.insert(model.begin(), n);
            break;
        }
        case AddAboveSibling:
        case AddBelowSibling: {
            int n = takeOutside();
            size_t index = somewhere();
            bool above = change == AddAboveSibling;
            Msg(parent, "addSubview:positioned:relativeTo:", view(n), NSWindowOrderingMode(above ? NSWindowAbove : NSWindowBelow),
                view(at(index)));
            model.insert(model.begin() + long(index + above), n);
            break;
        }
        case ReaddExisting: {  // an existing subview moves to the front of the drawing order
            int n = at(somewhere());
            Msg(parent, "addSubview:", view(n));
            erase(n);
            model.push_back(n);
            break;
        }
        case ReplaceMiddle: {
            int n = takeOutside();
            size_t index = somewhere();
            int old = at(index);
            Msg(parent, "replaceSubview:with:", view(old), view(n));
            model[index] = n;
            outside.push_back(old);
            break;
        }
        case AddToItself: {  // no loop is made: nothing changes
            int n = at(somewhere());
            Msg(view(n), "addSubview:", view(n));
            break;
        }
        case kChanges: break;
        }
        if (step % 250 == 0) {
            ASSERT_EQ(Order(parent), model) << "after step " << step;
        }
    }
    ASSERT_EQ(Order(parent), model);
    for (int n : model) EXPECT_EQ(Msg<id>(view(n), "superview"), parent) << n;
    for (int n : outside) EXPECT_EQ(Msg<id>(view(n), "superview"), nil) << n;

    all.clear();
    EXPECT_EQ(TKVLiveObjectCount("NSView"), views + 1 + long(model.size())) << "the parent and what it holds";
    parent.Release();
    EXPECT_EQ(TKVLiveObjectCount("NSView"), views);
}

// -window as views move between windows and out of them, and as windows and frame views go
// while views they held live on: always the window of the outermost ancestor's frame view, or
// nil.
TEST_F(ViewTreeStructureTest, EveryViewKnowsItsWindowAsHierarchiesMove) {
    Owned first(NewWindow(NSMakeRect(0, 0, 200, 100))), second(NewWindow(NSMakeRect(300, 0, 200, 100)));
    id firstContent = Msg<id>(first, "contentView"), secondContent = Msg<id>(second, "contentView");
    // a > b > c, and d beside them
    Owned a(Numbered(1)), b(Numbered(2)), c(Numbered(3)), d(Numbered(4));
    Msg(a, "addSubview:", b);
    Msg(b, "addSubview:", c);
    auto windows = [&] {
        std::string text;
        for (id v : {a.get(), b.get(), c.get(), d.get()}) {
            id w = Msg<id>(v, "window");
            text += w == first ? "1" : w == second ? "2" : w == nil ? "-" : "?";
        }
        return text;
    };
    EXPECT_EQ(windows(), "----");

    struct Step {
        const char *what;
        std::function<void()> change;
        const char *windows;
    };
    const Step steps[] = {
        {"a joins the first window", [&] { Msg(firstContent, "addSubview:", a); }, "111-"},
        {"b moves to the second", [&] { Msg(secondContent, "addSubview:", b); }, "122-"},
        {"d joins below c", [&] { Msg(c, "addSubview:", d); }, "1222"},
        {"b leaves its window", [&] { Msg(b, "removeFromSuperview"); }, "1---"},
        {"b takes a's place", [&] { Msg(firstContent, "replaceSubview:with:", a, b); }, "-111"},
        {"a is put below b", [&] { Msg(firstContent, "addSubview:positioned:relativeTo:", a, NSWindowOrderingMode(NSWindowBelow), b); },
         "1111"},
        {"c and d move under a, in the same window", [&] { Msg(a, "addSubview:", c); }, "1111"},
        {"the first window's content view leaves its frame view",
         [&] { Msg(firstContent, "removeFromSuperview"); }, "----"},
        {"a joins the second window", [&] { Msg(secondContent, "addSubview:", a); }, "2-22"},
    };
    for (const Step &step : steps) {
        step.change();
        EXPECT_EQ(windows(), step.windows) << step.what;
    }

    // A frame view put inside a plain view is no longer at the top: nothing below it has a window,
    // until it is on its own again.
    id frameView = Msg<id>(secondContent, "superview");
    Owned holder(Numbered(9));
    Msg(holder, "addSubview:", frameView);
    EXPECT_EQ(windows(), "----");
    EXPECT_EQ(Msg<id>(frameView, "window"), nil);
    Msg(frameView, "removeFromSuperview");
    EXPECT_EQ(windows(), "2-22");
    EXPECT_EQ(Msg<id>(frameView, "window"), second);

    // The window goes, and its frame view with it, while views of its tree live on.
    second.Release();
    EXPECT_EQ(windows(), "----");
    EXPECT_EQ(Msg<id>(c, "superview"), a);
    Msg(b, "addSubview:", a);
    EXPECT_EQ(windows(), "----");
}

// In a small tree of turned, scaled, moved and flipped views, a conversion between any two views
// (a view and itself, its superview, a subview, a sibling, a cousin, a view of another tree)
// lands where the same point lands going through the base coordinates.
TEST_F(ViewTreeStructureTest, ConversionsBetweenAnyTwoViewsAgreeWithTheBaseCoordinates) {
    // root > turned (30°, scaled) > { flipped > leaf, moved }; other (a tree of its own)
    Owned root(New("NSView", "initWithFrame:", NSMakeRect(10, 20, 300, 200)));
    Owned turned(New("NSView", "initWithFrame:", NSMakeRect(40, 30, 120, 80)));
    Owned flipped(Msg<id>(Msg<id>(FlippedViewClass(), "alloc"), "initWithFrame:", NSMakeRect(5, 7, 50, 40)));
    Owned leaf(New("NSView", "initWithFrame:", NSMakeRect(3, 4, 20, 10)));
    Owned moved(New("NSView", "initWithFrame:", NSMakeRect(60, 10, 30, 30)));
    Owned other(New("NSView", "initWithFrame:", NSMakeRect(-15, 5, 40, 40)));
    Msg(root, "addSubview:", turned);
    Msg(turned, "addSubview:", flipped);
    Msg(flipped, "addSubview:", leaf);
    Msg(turned, "addSubview:", moved);
    Msg(turned, "setFrameRotation:", CGFloat(30));
    Msg(turned, "setBoundsSize:", NSMakeSize(60, 40));
    Msg(flipped, "setBoundsRotation:", CGFloat(-45));
    Msg(moved, "setBoundsOrigin:", NSMakePoint(-7, 3));
    Msg(leaf, "scaleUnitSquareToSize:", NSMakeSize(2, 0.5));
    Msg(other, "setFrameRotation:", CGFloat(90));

    const id views[] = {root, turned, flipped, leaf, moved, other};
    const char *names[] = {"root", "turned", "flipped", "leaf", "moved", "other"};
    const NSPoint p = NSMakePoint(3.25, -1.5);
    for (size_t i = 0; i < std::size(views); ++i)
        for (size_t j = 0; j < std::size(views); ++j) {
            id from = views[i], to = views[j];
            NSPoint direct = Msg<NSPoint>(from, "convertPoint:toView:", p, to);
            NSPoint viaBase =
                Msg<NSPoint>(to, "convertPoint:fromView:", Msg<NSPoint>(from, "convertPoint:toView:", p, (id)nil),
                             (id)nil);
            std::string pair = std::string(names[i]) + " to " + names[j];
            EXPECT_NEAR(direct.x, viaBase.x, 1e-3) << pair;
            EXPECT_NEAR(direct.y, viaBase.y, 1e-3) << pair;
            NSPoint again = Msg<NSPoint>(from, "convertPoint:fromView:", direct, to);
            EXPECT_NEAR(again.x, p.x, 1e-3) << pair << " and back";
            EXPECT_NEAR(again.y, p.y, 1e-3) << pair << " and back";
        }
}

// A chain of 10,000 views built from the top down inside a window, each moved by (1, 1) and
// the next back by (-1, -1) so that all of them have something to draw: the innermost knows its
// window and converts through every level, the whole chain is drawn into a document (each view
// once), and everything goes with the window.
TEST_F(ViewTreeStructureTest, TenThousandNestedViewsBuiltTopDownAreDrawnEachOnce) {
    constexpr long kDepth = 10000;
    const long views = TKVLiveObjectCount("NSView");
    Owned w(NewWindow(NSMakeRect(0, 0, 100, 100)));
    id content = Msg<id>(w, "contentView");
    id last = content;
    for (long level = 0; level < kDepth; ++level) {
        CGFloat shift = level % 2 ? -1 : 1;
        id child = Msg<id>(Msg<id>(CountingViewClass(), "alloc"), "initWithFrame:", NSMakeRect(shift, shift, 90, 90));
        Msg(last, "addSubview:", child);
        Msg(child, "release");
        last = child;
    }
    EXPECT_EQ(Msg<id>(last, "window"), w);
    id secondLast = Msg<id>(last, "superview");
    NSPoint inContent = Msg<NSPoint>(last, "convertPoint:toView:", NSMakePoint(2, 3), content);
    EXPECT_EQ(inContent.x, 2);
    EXPECT_EQ(inContent.y, 3);
    NSPoint inSecondLast = Msg<NSPoint>(last, "convertPoint:toView:", NSMakePoint(2, 3), secondLast);
    EXPECT_EQ(inSecondLast.x, 1);
    EXPECT_EQ(inSecondLast.y, 2);
    NSPoint fromThird = Msg<NSPoint>(last, "convertPoint:fromView:", NSMakePoint(2, 3), Msg<id>(secondLast, "superview"));
    EXPECT_EQ(fromThird.x, 2);
    EXPECT_EQ(fromThird.y, 3);

    gDrawn = 0;
    id top = Msg<id>(Msg<id>(content, "subviews"), "objectAtIndex:", NSUInteger(0));
    id data = Msg<id>(top, "dataWithPDFInsideRect:", NSMakeRect(0, 0, 90, 90));
    EXPECT_GT(Msg<NSUInteger>(data, "length"), 0u);
    EXPECT_EQ(gDrawn, kDepth);

    w.Release();
    EXPECT_EQ(TKVLiveObjectCount("NSView"), views);
}

}  // namespace
