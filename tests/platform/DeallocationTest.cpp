// Deallocation of deep trees: an object whose dealloc releases the last reference to the next
// one, a chain as deep as a program makes it, is freed whole by the release that lets go of its
// head, without nesting one dealloc per level, and a shallow tree goes in the order it always
// went.
#include <gmock/gmock.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "Support.h"

namespace {

// Arrays that note when their dealloc starts, by a number each is given, and how many of those
// deallocs run one inside another.
struct DeallocLog {
    std::vector<long> order;
    int nesting = 0;
    int deepest = 0;
};
DeallocLog gLog;

void SpyDealloc(id self, SEL) {
    gLog.order.push_back(objc::Send<long>(self, Sel("tag")));
    gLog.deepest = std::max(gLog.deepest, ++gLog.nesting);
    objc::SendSuper<void>(self, Cls("NSMutableArray"), Sel("dealloc"));
    --gLog.nesting;
}

// The numbers, by address, for chains short enough to search; deeper ones answer -1.
std::vector<std::pair<id, long>> gTags;
long SpyTag(id self, SEL) {
    for (const auto &[obj, tag] : gTags)
        if (obj == self) return tag;
    return -1;
}

Class SpyClass() {
    static Class cls = [] {
        Class made = objc_allocateClassPair(Cls("NSMutableArray"), "DeallocSpyArray", 0);
        objc::AddMethod(made, "dealloc", &SpyDealloc);
        objc::AddMethod(made, "tag", &SpyTag);
        objc_registerClassPair(made);
        return made;
    }();
    return cls;
}

struct Shape {
    const char *name;
    long depth;
    bool leafPerLevel;  // each level also holds a plain object beside the next level
};

// A chain `depth` deep, numbered from its head (0) down; the caller owns the head. Tags are
// kept only for chains short enough to search.
id MakeChain(const Shape &shape) {
    id inner = nil;
    for (long level = shape.depth - 1; level >= 0; --level) {
        id outer = objc::Send<id>(objc::Send<id>(SpyClass(), Sel("alloc")), Sel("init"));
        if (shape.depth <= 1000) gTags.emplace_back(outer, level);
        if (inner) {
            objc::Send<void, id>(outer, Sel("addObject:"), inner);
            objc::Send<void>(inner, Sel("release"));
        }
        if (shape.leafPerLevel) {
            id leaf = New("NSObject");
            objc::Send<void, id>(outer, Sel("addObject:"), leaf);
            objc::Send<void>(leaf, Sel("release"));
        }
        inner = outer;
    }
    return inner;
}

class DeallocationTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        gLog = DeallocLog{};
        gTags.clear();
    }
    void TearDown() override {
        gTags.clear();
        PlatformTest::TearDown();
    }
};

TEST_F(DeallocationTest, AChainOfAnyDepthIsFreedWholeByOneReleaseWithBoundedNesting) {
    const Shape shapes[] = {
        {"one object", 1, false},          {"shallower than the nesting allowed", 49, false},
        {"at the nesting allowed", 50, false}, {"one deeper", 51, false},
        {"a thousand", 1000, true},        {"a hundred thousand", 100000, false},
        {"a hundred thousand with a leaf at each level", 100000, true},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        gLog = DeallocLog{};
        long objects = TKVLiveObjectCount("NSObject");
        id head = MakeChain(shape);
        ASSERT_EQ(TKVLiveObjectCount("DeallocSpyArray"), shape.depth);
        ASSERT_EQ(TKVLiveObjectCount("NSObject"), objects + (shape.leafPerLevel ? shape.depth : 0));

        objc::Send<void>(head, Sel("release"));
        EXPECT_EQ(TKVLiveObjectCount("DeallocSpyArray"), 0) << "every level is gone when the release returns";
        EXPECT_EQ(TKVLiveObjectCount("NSObject"), objects);
        EXPECT_EQ(long(gLog.order.size()), shape.depth) << "each object deallocated once";
        EXPECT_LE(gLog.deepest, 50) << "deallocs nested one inside another";
        EXPECT_EQ(gLog.nesting, 0);
    }
}

TEST_F(DeallocationTest, TreesKeepTheirOrderUpToTheNestingAllowedAndLoseNoObjectBeyondIt) {
    // A dealloc releases what it holds after it has started, so a chain is torn down from its
    // head: 0, 1, 2... As long as the chain fits within the nesting allowed, nothing changes.
    id shallow = MakeChain({"shallow", 40, true});
    objc::Send<void>(shallow, Sel("release"));
    std::vector<long> inOrder(40);
    std::iota(inOrder.begin(), inOrder.end(), 0);
    EXPECT_EQ(gLog.order, inOrder);
    EXPECT_EQ(gLog.deepest, 40) << "each level ran inside the one above it, as it always did";

    // Deeper, levels wait their turn, but each is deallocated exactly once.
    gLog = DeallocLog{};
    gTags.clear();
    id deep = MakeChain({"deep", 1000, false});
    objc::Send<void>(deep, Sel("release"));
    std::vector<long> sorted = gLog.order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<long> every(1000);
    std::iota(every.begin(), every.end(), 0);
    EXPECT_EQ(sorted, every);
    EXPECT_EQ(std::vector<long>(gLog.order.begin(), gLog.order.begin() + 50), std::vector<long>(every.begin(), every.begin() + 50))
        << "the first levels go as before";
}

TEST_F(DeallocationTest, AnAutoreleasedDeepChainIsFreedByTheDrain) {
    id pool = New("NSAutoreleasePool");
    objc::Send<id>(MakeChain({"autoreleased", 100000, false}), Sel("autorelease"));
    EXPECT_EQ(TKVLiveObjectCount("DeallocSpyArray"), 100000);
    objc::Send<void>(pool, Sel("drain"));
    EXPECT_EQ(TKVLiveObjectCount("DeallocSpyArray"), 0);
    EXPECT_LE(gLog.deepest, 50);
}

}  // namespace
