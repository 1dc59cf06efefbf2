// CFMutableDictionary: callbacks honoured exactly, growth, identity look-up at scale, descriptions.
#include <gmock/gmock.h>

#include <map>
#include <vector>

#include "Support.h"

using ::testing::HasSubstr;

namespace {

// Callbacks that count what the dictionary asks of them. Keys and values are small integers cast
// to pointers; equality and hash look only at the value modulo 1000, so different pointers can be
// equal keys.
struct Calls {
    std::map<const void *, int> retained, released;
    int equal = 0, hash = 0, describe = 0;
};
Calls gCalls;

const void *CountRetain(CFAllocatorRef, const void *v) {
    ++gCalls.retained[v];
    return v;
}
void CountRelease(CFAllocatorRef, const void *v) { ++gCalls.released[v]; }
Boolean EqualMod1000(const void *a, const void *b) {
    ++gCalls.equal;
    return reinterpret_cast<uintptr_t>(a) % 1000 == reinterpret_cast<uintptr_t>(b) % 1000;
}
CFHashCode HashMod1000(const void *v) {
    ++gCalls.hash;
    return reinterpret_cast<uintptr_t>(v) % 1000;
}
CFStringRef DescribeAsNumber(const void *v) {
    ++gCalls.describe;
    return CFStringCreateWithFormat(nullptr, nullptr, CFSTR("#%lu"), static_cast<unsigned long>(reinterpret_cast<uintptr_t>(v)));
}

const void *P(uintptr_t n) { return reinterpret_cast<const void *>(n); }

class DictionaryTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        gCalls = Calls{};
        CFDictionaryKeyCallBacks keys = {0, &CountRetain, &CountRelease, &DescribeAsNumber, &EqualMod1000, &HashMod1000};
        CFDictionaryValueCallBacks values = {0, &CountRetain, &CountRelease, &DescribeAsNumber, nullptr};
        dict_ = CFDictionaryCreateMutable(nullptr, 2, &keys, &values);
    }
    void TearDown() override {
        if (dict_) CFRelease(dict_);
        PlatformTest::TearDown();
    }
    CFMutableDictionaryRef dict_ = nullptr;
};

TEST_F(DictionaryTest, AddSetAndRemoveRetainAndReleaseExactlyOnce) {
    CFDictionaryAddValue(dict_, P(1), P(101));
    EXPECT_EQ(gCalls.retained[P(1)], 1);
    EXPECT_EQ(gCalls.retained[P(101)], 1);

    CFDictionaryAddValue(dict_, P(1001), P(102));  // an equal key: add leaves the entry alone
    EXPECT_EQ(gCalls.retained[P(1001)], 0);
    EXPECT_EQ(gCalls.retained[P(102)], 0);
    EXPECT_EQ(CFDictionaryGetValue(dict_, P(1)), P(101));

    CFDictionarySetValue(dict_, P(1001), P(103));  // set replaces the value, keeps the old key
    EXPECT_EQ(gCalls.retained[P(103)], 1);
    EXPECT_EQ(gCalls.released[P(101)], 1);
    EXPECT_EQ(gCalls.retained[P(1001)], 0);
    EXPECT_EQ(CFDictionaryGetValue(dict_, P(2001)), P(103)) << "found through the equal callback";
    EXPECT_GT(gCalls.equal, 0);
    EXPECT_GT(gCalls.hash, 0);

    CFDictionarySetValue(dict_, P(2), P(104));  // set of a new key adds
    EXPECT_EQ(CFDictionaryGetCount(dict_), 2);
    CFDictionarySetValue(dict_, P(2), P(104));  // same value again: retained before the old is released
    EXPECT_EQ(gCalls.retained[P(104)], 2);
    EXPECT_EQ(gCalls.released[P(104)], 1);

    CFDictionaryRemoveValue(dict_, P(1));
    EXPECT_EQ(gCalls.released[P(1)], 1);
    EXPECT_EQ(gCalls.released[P(103)], 1);
    CFDictionaryRemoveValue(dict_, P(1));  // absent: nothing more
    EXPECT_EQ(gCalls.released[P(1)], 1);
    EXPECT_FALSE(CFDictionaryContainsKey(dict_, P(1)));

    CFDictionaryAddValue(dict_, P(3), P(105));
    CFRelease(dict_);  // deallocation releases what is left
    dict_ = nullptr;
    for (uintptr_t n : {2, 3, 104, 105}) {
        EXPECT_EQ(gCalls.retained[P(n)], gCalls.released[P(n)]) << "balanced for " << n;
    }
}

TEST_F(DictionaryTest, RemoveAllReleasesEveryEntryAndGetIfPresentReportsPresence) {
    for (uintptr_t n = 1; n <= 50; ++n) CFDictionaryAddValue(dict_, P(n), P(n + 500));
    EXPECT_EQ(CFDictionaryGetCount(dict_), 50) << "grew past its initial capacity of 2";
    const void *value = P(7);
    EXPECT_TRUE(CFDictionaryGetValueIfPresent(dict_, P(10), &value));
    EXPECT_EQ(value, P(510));
    value = P(7);
    EXPECT_FALSE(CFDictionaryGetValueIfPresent(dict_, P(51), &value));
    EXPECT_EQ(value, P(7)) << "untouched when absent";
    CFDictionaryRemoveAllValues(dict_);
    EXPECT_EQ(CFDictionaryGetCount(dict_), 0);
    for (uintptr_t n = 1; n <= 50; ++n) {
        EXPECT_EQ(gCalls.released[P(n)], 1);
        EXPECT_EQ(gCalls.released[P(n + 500)], 1);
    }
}

TEST_F(DictionaryTest, DescriptionUsesTheCopyDescriptionCallbacks) {
    CFDictionaryAddValue(dict_, P(7), P(8));
    CFStringRef text = CFCopyDescription(dict_);
    EXPECT_THAT(Text(text), HasSubstr("#7 = #8"));
    EXPECT_THAT(Text(text), HasSubstr("count = 1"));
    EXPECT_EQ(gCalls.describe, 2);
    CFRelease(text);
}

// The shared wrapper map's shape: identity keys, no retains, "object" descriptions.
const void *NoRetain(CFAllocatorRef, const void *v) { return v; }
void NoRelease(CFAllocatorRef, const void *) {}
CFStringRef DescribeObject(const void *) { return static_cast<CFStringRef>(CFRetain(CFSTR("object"))); }
Boolean SameAddress(const void *a, const void *b) { return a == b; }
CFHashCode AddressHash(const void *v) { return reinterpret_cast<CFHashCode>(v); }

TEST(DictionaryScale, AMillionIdentityEntriesAreAllFoundAndNothingIsRetained) {
    CFDictionaryKeyCallBacks keys = {0, &NoRetain, &NoRelease, &DescribeObject, &SameAddress, &AddressHash};
    CFDictionaryValueCallBacks values = {0, &NoRetain, &NoRelease, &DescribeObject, &SameAddress};
    CFMutableDictionaryRef map = CFDictionaryCreateMutable(nullptr, 1024, &keys, &values);
    constexpr uintptr_t kCount = 1000000;
    // Addresses 16 bytes apart, like objects.
    for (uintptr_t i = 1; i <= kCount; ++i) CFDictionaryAddValue(map, P(i * 16), P(i));
    ASSERT_EQ(CFDictionaryGetCount(map), CFIndex(kCount));
    uintptr_t wrong = 0;
    for (uintptr_t i = 1; i <= kCount; ++i) wrong += CFDictionaryGetValue(map, P(i * 16)) != P(i);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(CFDictionaryGetValue(map, P(8)), nullptr);
    for (uintptr_t i = 1; i <= kCount; i += 2) CFDictionaryRemoveValue(map, P(i * 16));
    EXPECT_EQ(CFDictionaryGetCount(map), CFIndex(kCount / 2));
    EXPECT_EQ(CFDictionaryGetValue(map, P(2 * 16)), P(2));
    EXPECT_FALSE(CFDictionaryContainsKey(map, P(1 * 16)));
    CFRelease(map);
}

// A hash callback that answers one of two values makes runs of neighbouring entries as long as
// the dictionary: the odd keys' run, in a table three quarters full, wraps past the table's end
// unless it starts in the first quarter (three values are tried), and meets the even keys', whose
// hash 0 starts at the table's first slot. Each removal must leave every other entry findable and
// the removed one gone, in whatever order they are removed.
CFHashCode gSharedHash = 0;
CFHashCode SharedHash(const void *v) { return reinterpret_cast<uintptr_t>(v) % 2 ? gSharedHash : 0; }

TEST(DictionaryCollisions, EntriesWhoseHashesCollideSurviveRemovalsInAnyOrder) {
    for (CFHashCode shared : {CFHashCode(1), CFHashCode(2), CFHashCode(3)}) {
        SCOPED_TRACE(shared);
        gSharedHash = shared;
        CFDictionaryKeyCallBacks keys = {0, &NoRetain, &NoRelease, &DescribeObject, &SameAddress, &SharedHash};
        CFDictionaryValueCallBacks values = {0, &NoRetain, &NoRelease, &DescribeObject, &SameAddress};
        CFMutableDictionaryRef map = CFDictionaryCreateMutable(nullptr, 0, &keys, &values);
        constexpr uintptr_t kCount = 760;
        std::vector<uintptr_t> order;
        for (uintptr_t i = 1; i <= kCount; ++i) {
            CFDictionaryAddValue(map, P(i), P(i + 10000));
            order.push_back(i);
        }
        // A fixed shuffle: every key removed once, the run's middle and ends mixed.
        for (size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[(i * 7919 + 13) % (i + 1)]);
        std::map<uintptr_t, bool> present;
        for (uintptr_t i = 1; i <= kCount; ++i) present[i] = true;
        for (size_t step = 0; step < order.size(); ++step) {
            CFDictionaryRemoveValue(map, P(order[step]));
            present[order[step]] = false;
            if (step % 20 != 0 && step + 1 != order.size()) continue;
            size_t wrong = 0;
            for (const auto &[key, there] : present)
                wrong += CFDictionaryGetValue(map, P(key)) != (there ? P(key + 10000) : nullptr);
            ASSERT_EQ(wrong, 0u) << "after " << step + 1 << " removals";
            ASSERT_EQ(CFDictionaryGetCount(map), CFIndex(kCount - step - 1));
        }
        CFDictionaryAddValue(map, P(5), P(55));
        EXPECT_EQ(CFDictionaryGetValue(map, P(5)), P(55)) << "an emptied dictionary takes entries again";
        CFRelease(map);
    }
}

// A hash callback that raises while the dictionary rearranges itself (a removal moving the keys
// after the removed one back, a growth placing every key afresh) leaves every entry findable and
// held once: the homes are asked before anything moves.
std::map<const void *, int> gHeld;  // retains minus releases, per key
const void *gRaisingKey = nullptr;
const void *Hold(CFAllocatorRef, const void *v) {
    ++gHeld[v];
    return v;
}
void LetGo(CFAllocatorRef, const void *v) { --gHeld[v]; }
CFHashCode OneHomeRaisingFor(const void *v) {
    if (v == gRaisingKey) throw 1;
    return 7;  // every key in one cluster
}

TEST(DictionaryRaisingHash, AHashThatRaisesMidChangeLeavesEveryEntryHeldOnce) {
    struct Case {
        const char *change;
        uintptr_t keys;   // entered first: keys 16, 32, ... up to keys * 16
        uintptr_t raiser; // the key whose hash raises during the change
    };
    const Case cases[] = {
        {"removing the first of the cluster", 5, 3},
        {"adding the entry that grows the table", 12, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.change);
        gHeld.clear();
        CFDictionaryKeyCallBacks keys = {0, &Hold, &LetGo, nullptr, &SameAddress, &OneHomeRaisingFor};
        CFMutableDictionaryRef map = CFDictionaryCreateMutable(nullptr, 0, &keys, nullptr);
        for (uintptr_t k = 1; k <= c.keys; ++k) CFDictionaryAddValue(map, P(k * 16), P(k));
        gRaisingKey = P(c.raiser * 16);
        bool grows = c.keys == 12;
        EXPECT_THROW(grows ? CFDictionaryAddValue(map, P(13 * 16), P(13)) : CFDictionaryRemoveValue(map, P(16)), int);
        gRaisingKey = nullptr;
        EXPECT_EQ(CFDictionaryGetCount(map), CFIndex(c.keys));
        for (uintptr_t k = 1; k <= c.keys; ++k) {
            EXPECT_EQ(CFDictionaryGetValue(map, P(k * 16)), P(k)) << "key " << k * 16;
            EXPECT_EQ(gHeld[P(k * 16)], 1) << "key " << k * 16;
        }
        if (grows) {
            EXPECT_EQ(gHeld[P(13 * 16)], 0) << "the entry not taken is given back";
        }
        CFRelease(map);
        for (const auto &[key, held] : gHeld) EXPECT_EQ(held, 0) << key;
    }
}

TEST(DictionaryTypeCallbacks, TypeCallbacksRetainObjectsAndCompareStringsByValue) {
    id pool = New("NSAutoreleasePool");
    CFMutableDictionaryRef dict =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    id value = New("NSObject");
    CFStringRef key = CFStringCreateWithCString(nullptr, "key", kCFStringEncodingUTF8);
    CFDictionarySetValue(dict, key, value);
    EXPECT_EQ(TKVRetainCount(value), 2u);
    EXPECT_EQ(CFGetRetainCount(key), 2);
    EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("key")), value) << "an equal string finds the entry";
    CFRelease(dict);
    EXPECT_EQ(TKVRetainCount(value), 1u);
    EXPECT_EQ(CFGetRetainCount(key), 1);
    CFRelease(key);
    objc::Send<void>(value, Sel("release"));
    objc::Send<void>(pool, Sel("drain"));
}

TEST(DictionaryNullCallbacks, NullCallbackTablesMeanIdentityWithoutRetains) {
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(nullptr, 0, nullptr, nullptr);
    id obj = New("NSObject");
    CFDictionaryAddValue(dict, obj, obj);
    EXPECT_EQ(TKVRetainCount(obj), 1u);
    EXPECT_EQ(CFDictionaryGetValue(dict, obj), obj);
    EXPECT_EQ(CFDictionaryGetCount(nullptr), 0);
    EXPECT_EQ(CFDictionaryGetValue(nullptr, obj), nullptr);
    CFRelease(dict);
    objc::Send<void>(obj, Sel("release"));
}

}  // namespace
