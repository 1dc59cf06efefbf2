/* The runtime's address-keyed table against a std::map under a long mix of insertions and
   removals, many of them colliding, so that removal inside probe clusters (and across the end
   of the table) keeps every other key findable. */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "../../platform/runtime/AddressTable.h"

namespace {

TEST(AddressTable, AgreesWithAnOrderedMapThroughInsertionsAndRemovals) {
    tkv::rt::AddressMap<int> table;
    std::map<uintptr_t, int> reference;
    std::mt19937 random(7);
    /* Aligned addresses from a small range: clusters form and wrap around the table. */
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

}  // namespace
