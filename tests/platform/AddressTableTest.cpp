// The runtime's address-keyed tables against ordered references under long mixes of insertions
// and removals: the hash table with many colliding keys, so that removal inside probe clusters
// (and across the end of the table) keeps every other key findable; the bitmap set with
// neighbouring addresses on both sides of region boundaries, so that bits of one address never
// answer for another.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>

#include "../../platform/runtime/AddressBitmap.h"
#include "../../platform/runtime/AddressTable.h"

namespace {

TEST(AddressTable, AgreesWithAnOrderedMapThroughInsertionsAndRemovals) {
    platform::rt::AddressMap<int> table;
    std::map<uintptr_t, int> reference;
    std::mt19937 random(7);
    // Aligned addresses from a small range: clusters form and wrap around the table.
    std::uniform_int_distribution<uintptr_t> address(1, 3000);
    for (int step = 0; step < 200000; ++step) {
        uintptr_t key = address(random) * 16;
        const void *p = reinterpret_cast<const void *>(key);
        if (random() % 3 == 0) {
            EXPECT_EQ(table.Erase(p), reference.erase(key) == 1) << "step " << step;
        } else {
            EXPECT_EQ(table.Put(p, step), reference.count(key) == 0) << "step " << step;
            reference[key] = step;
        }
        if (step % 1000 == 0) {
            ASSERT_EQ(table.size(), reference.size()) << "step " << step;
            for (uintptr_t k = 16; k <= 3000 * 16; k += 16) {
                auto it = reference.find(k);
                const auto *entry = table.Find(reinterpret_cast<const void *>(k));
                ASSERT_EQ(entry != nullptr, it != reference.end()) << "address " << k << " at step " << step;
                if (entry) {
                    ASSERT_EQ(entry->value, it->second);
                }
            }
        }
    }
}

TEST(AddressBitmap, AgreesWithAnOrderedSetAcrossRegionBoundaries) {
    platform::rt::AddressBitmap set;
    std::set<uintptr_t> reference;
    const uintptr_t word = sizeof(void *);
    // Every word within 64 words of three region boundaries, one of them the first region.
    std::vector<uintptr_t> addresses;
    for (uintptr_t boundary : {uintptr_t(1) << 20, uintptr_t(7) << 20, uintptr_t(8) << 20})
        for (uintptr_t a = boundary - 64 * word; a < boundary + 64 * word; a += word) addresses.push_back(a);
    for (uintptr_t a = word; a < 64 * word; a += word) addresses.push_back(a);
    std::mt19937 random(11);
    for (int step = 0; step < 50000; ++step) {
        uintptr_t key = addresses[random() % addresses.size()];
        const void *p = reinterpret_cast<const void *>(key);
        if (random() % 3 == 0) {
            ASSERT_EQ(set.Erase(p), reference.erase(key) == 1) << "step " << step;
        } else {
            ASSERT_EQ(set.Insert(p), reference.insert(key).second) << "step " << step;
        }
        if (step % 500 == 0) {
            ASSERT_EQ(set.size(), reference.size());
            for (uintptr_t a : addresses)
                ASSERT_EQ(set.Contains(reinterpret_cast<const void *>(a)), reference.count(a) == 1) << "address " << a;
        }
    }
}

TEST(AddressBitmap, AnAddressInsideAWordIsNeverAMember) {
    platform::rt::AddressBitmap set;
    alignas(void *) static char object[2 * sizeof(void *)];
    ASSERT_TRUE(set.Insert(object));
    for (size_t offset = 1; offset < sizeof(void *); ++offset) {
        EXPECT_FALSE(set.Contains(object + offset)) << "offset " << offset;
        EXPECT_FALSE(set.Insert(object + offset)) << "offset " << offset;
        EXPECT_FALSE(set.Erase(object + offset)) << "offset " << offset;
    }
    EXPECT_FALSE(set.Contains(object + sizeof(void *)));
    EXPECT_EQ(set.size(), 1u);
    EXPECT_TRUE(set.Erase(object));
    EXPECT_FALSE(set.Contains(object));
}

}  // namespace
