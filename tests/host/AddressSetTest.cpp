// The host's set of live record addresses against an ordered set, through a long mix of entries
// and removals among a pool of scattered addresses (consecutive ones would spread too evenly to
// collide), so that clusters form, wrap past the table's end and are shifted back by removals
// inside them, while the table doubles on the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "../../host/AddressSet.h"

namespace {

// A few dozen addresses keep the table small, so that its clusters often wrap past the end; a few
// thousand make it double many times.
class AddressSetMix : public testing::TestWithParam<uintptr_t> {};

TEST_P(AddressSetMix, AgreesWithAnOrderedSetThroughEntriesAndRemovals) {
    const uintptr_t kAddresses = GetParam();
    host::AddressSet set;
    std::set<uintptr_t> reference;
    std::mt19937 random(5);
    std::vector<uintptr_t> pool;
    for (uintptr_t i = 0; i < kAddresses; ++i) pool.push_back((random() | 64) & ~uintptr_t(63));  // blocks of 64 bytes
    std::uniform_int_distribution<size_t> pick(0, pool.size() - 1);
    for (int step = 0; step < 100000; ++step) {
        uintptr_t key = pool[pick(random)];
        const void *p = reinterpret_cast<const void *>(key);
        if (random() % 5 < 2) {
            ASSERT_EQ(set.erase(p), reference.erase(key)) << "step " << step;
        } else {
            ASSERT_EQ(set.insert(p), reference.insert(key).second) << "step " << step;
        }
        if (step % 1000 == 0) {
            ASSERT_EQ(set.size(), reference.size());
            for (uintptr_t k : pool)
                ASSERT_EQ(set.count(reinterpret_cast<const void *>(k)), reference.count(k)) << "address " << k;
        }
    }
    EXPECT_EQ(set.count(nullptr), 0u);
    EXPECT_FALSE(set.insert(nullptr)) << "null is never a member";
    EXPECT_EQ(set.erase(nullptr), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AddressSetMix, testing::Values(uintptr_t(40), uintptr_t(5000)));

}  // namespace
