// Reference counting, live-object counts, autorelease pools and the allocator's large blocks.
#include <gmock/gmock.h>

#include <malloc.h>

#include <cstdlib>

#include "Support.h"

namespace {

void Release(id obj) { objc::Send<void>(obj, Sel("release")); }
id Autorelease(id obj) { return objc::Send<id>(obj, Sel("autorelease")); }
id Retain(id obj) { return objc::Send<id>(obj, Sel("retain")); }
id PushPool() { return New("NSAutoreleasePool"); }
void Drain(id pool) { objc::Send<void>(pool, Sel("drain")); }

TEST(ReferenceCounting, RetainsAndReleasesBalanceAndTheLastReleaseDeallocates) {
    long before = TKVLiveObjectCount("NSObject");
    id obj = New("NSObject");
    EXPECT_EQ(TKVLiveObjectCount("NSObject"), before + 1);
    EXPECT_EQ(objc::Send<NSUInteger>(obj, Sel("retainCount")), 1u);
    EXPECT_EQ(Retain(obj), obj);
    EXPECT_EQ(Retain(obj), obj);
    EXPECT_EQ(TKVRetainCount(obj), 3u);
    EXPECT_EQ(CFGetRetainCount(obj), 3);
    Release(obj);
    CFRelease(obj);
    EXPECT_EQ(TKVRetainCount(obj), 1u);
    EXPECT_EQ(TKVLiveObjectCount("NSObject"), before + 1);
    Release(obj);
    EXPECT_EQ(TKVLiveObjectCount("NSObject"), before);
}

TEST(ReferenceCounting, ClassesAndConstantStringsAreNotCountedAndIgnoreRetainRelease) {
    long total = TKVLiveObjectTotal();
    id constant = TKVConstantString("immortal text");
    EXPECT_EQ(TKVConstantString("immortal text"), constant) << "interned";
    Release(constant);
    Release(constant);
    EXPECT_EQ(Text(constant), "immortal text");
    id cls = reinterpret_cast<id>(Cls("NSObject"));
    EXPECT_EQ(Retain(cls), cls);
    Release(cls);
    EXPECT_EQ(TKVLiveObjectTotal(), total);
}

TEST(AutoreleasePools, ObjectsGoToTheInnermostPoolAndNestedPoolsDrainInOrder) {
    long before = TKVLiveObjectCount("NSObject");
    id outer = PushPool();
    id inOuter = Autorelease(New("NSObject"));
    id inner = PushPool();
    id inInner = Autorelease(New("NSObject"));
    EXPECT_EQ(TKVLiveObjectCount("NSObject"), before + 2);
    Drain(inner);
    EXPECT_EQ(TKVLiveObjectCount("NSObject"), before + 1) << "only the inner pool's object went";
    EXPECT_EQ(TKVRetainCount(inOuter), 1u);
    (void)inInner;
    Drain(outer);
    EXPECT_EQ(TKVLiveObjectCount("NSObject"), before);
    EXPECT_EQ(TKVLiveObjectCount("NSAutoreleasePool"), 0);
}

TEST(AutoreleasePools, ReleasingAnOuterPoolDrainsThePoolsInsideIt) {
    long before = TKVLiveObjectCount("NSObject");
    id outer = PushPool();
    PushPool();
    Autorelease(New("NSObject"));
    PushPool();
    Autorelease(New("NSObject"));
    objc::Send<void>(outer, Sel("release"));  // release means drain for a pool
    EXPECT_EQ(TKVLiveObjectCount("NSObject"), before);
    EXPECT_EQ(TKVLiveObjectCount("NSAutoreleasePool"), 0);
}

TEST(AutoreleasePools, AnObjectAutoreleasedTwiceIsReleasedTwice) {
    id pool = PushPool();
    id obj = New("NSObject");
    Retain(obj);
    Autorelease(obj);
    Autorelease(obj);
    EXPECT_EQ(TKVRetainCount(obj), 2u);
    long before = TKVLiveObjectCount("NSObject");
    Drain(pool);
    EXPECT_EQ(TKVLiveObjectCount("NSObject"), before - 1);
}

TEST(AutoreleasePools, PoolsRefuseRetainAndAutorelease) {
    id pool = PushPool();
    for (const char *selector : {"retain", "autorelease"}) {
        try {
            objc::Send<id>(pool, Sel(selector));
            ADD_FAILURE() << selector << " did not raise";
        } catch (id e) {
            EXPECT_EQ(objc::Send<id>(e, Sel("name")), NSInvalidArgumentException);
        }
    }
    Drain(pool);
}

TEST(AutoreleasePools, AutoreleaseWithoutAPoolWarnsAndLeavesTheObjectAlive) {
    id obj = New("NSObject");
    ::testing::internal::CaptureStderr();
    Autorelease(obj);
    std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(warning, ::testing::HasSubstr("of class NSObject autoreleased with no pool in place - just leaking"));
    EXPECT_EQ(TKVRetainCount(obj), 1u);
    Release(obj);  // the test gives the leaked reference back itself
}

TEST(ReferenceCountingDeathTest, OverReleaseOfAFreedObjectIsCaught) {
    id obj = New("NSObject");
    Release(obj);
    EXPECT_DEATH(Release(obj), "message release sent to 0x[0-9a-f]+, which is not a live object");
    EXPECT_DEATH(CFRelease(obj), "CFRelease: 0x[0-9a-f]+ is not a live object");
    EXPECT_DEATH(CFRetain(nullptr), "CFRetain called with NULL");
}

// A program that makes and drops the same big buffer over and over gets the same memory back,
// not a fresh mapping each time.
TEST(LargeBlocks, AFreedLargeBlockServesTheNextOneOfItsSize) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's allocator serves every block";
#else
    const size_t size = 4 << 20;
    size_t mappedBefore = mallinfo2().hblks;
    void *first = std::malloc(size);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore) << "a 4 MiB block has a mapping of its own";
    std::free(first);
    void *second = std::malloc(size);
    EXPECT_EQ(second, first);
    std::free(second);
#endif
}

}  // namespace
