// A set of pointer-aligned addresses that keeps the locality of the addresses themselves: one bit
// per pointer-sized word, in a bitmap for each 1 MiB region of the address space that holds a
// member. In a 32-bit address space the regions are found through a flat directory of 4,096
// entries (16 KiB, indexed by the address's top bits: two dependent loads and no hashing per
// question); in a wider one through a small address table.
//
// The runtime asks "is this a live object?" on every message. With a hash of the address, that
// question touches one random slot of a table that grows with the number of objects, a cache
// miss once the table outgrows the caches, however few objects the program is working with.
// Here, objects that lie close in memory share the bitmap's cache lines (one line covers 2 KiB
// of a 32-bit address space), so asking about the objects in use costs about the same with a
// thousand other objects alive or with a million.
//
// An address that is not pointer-aligned is never a member, and inserting one is refused.
// Bitmaps stay allocated once made: a region that held objects usually holds them again.
// Single-threaded.
#pragma once

#include "AddressTable.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::rt {

namespace address_bitmap {
constexpr unsigned kRegionBits = 20;
constexpr uintptr_t kWord = sizeof(void *);
constexpr size_t kBitsPerWord = sizeof(uintptr_t) * 8;
constexpr size_t kBitsPerRegion = (size_t(1) << kRegionBits) / kWord;

struct Region {
    uintptr_t words[kBitsPerRegion / kBitsPerWord] = {};
};
// What the flat directory's entries name until their region holds a member: a region with no
// members, shared and never written, so that a question needs no test for a missing one.
inline const Region kNoRegion{};
}  // namespace address_bitmap

class AddressBitmap {
public:
    AddressBitmap() {
        for (Region *&entry : directory_) entry = const_cast<Region *>(&kNoRegion);
    }

    bool Contains(const void *p) const {
        uintptr_t a = reinterpret_cast<uintptr_t>(p);
        if (a % kWord) return false;
        const Region *region = RegionAt(a);
        if (!kFlat && !region) return false;  // the flat directory's empty entries name kNoRegion
        size_t bit = BitOf(a);
        return (region->words[bit / kBitsPerWord] >> (bit % kBitsPerWord)) & 1u;
    }

    // Answers whether the address is new; an unaligned address is refused (false).
    bool Insert(const void *p) {
        uintptr_t a = reinterpret_cast<uintptr_t>(p);
        if (a % kWord) return false;
        Region *region = RegionAt(a);
        if (!region || region == &kNoRegion) region = NewRegion(a);
        size_t bit = BitOf(a);
        uintptr_t &word = region->words[bit / kBitsPerWord];
        uintptr_t mask = uintptr_t(1) << (bit % kBitsPerWord);
        if (word & mask) return false;
        word |= mask;
        ++count_;
        return true;
    }

    // Answers whether the address was there.
    bool Erase(const void *p) {
        uintptr_t a = reinterpret_cast<uintptr_t>(p);
        if (a % kWord) return false;
        Region *region = RegionAt(a);
        if (!region || region == &kNoRegion) return false;
        size_t bit = BitOf(a);
        uintptr_t &word = region->words[bit / kBitsPerWord];
        uintptr_t mask = uintptr_t(1) << (bit % kBitsPerWord);
        if (!(word & mask)) return false;
        word &= ~mask;
        --count_;
        return true;
    }

    size_t size() const { return count_; }

private:
    static constexpr unsigned kRegionBits = address_bitmap::kRegionBits;
    static constexpr uintptr_t kWord = address_bitmap::kWord;
    static constexpr size_t kBitsPerWord = address_bitmap::kBitsPerWord;
    using Region = address_bitmap::Region;
    static constexpr const Region &kNoRegion = address_bitmap::kNoRegion;

    static size_t BitOf(uintptr_t a) { return (a & ((uintptr_t(1) << kRegionBits) - 1)) / kWord; }
    // The directory's key for a region: its number plus one, since the null key is never used.
    static const void *RegionKey(uintptr_t a) { return reinterpret_cast<const void *>((a >> kRegionBits) + 1); }

    static constexpr bool kFlat = sizeof(uintptr_t) == 4;
    static constexpr size_t kDirectoryEntries = kFlat ? size_t(1) << (32 - kRegionBits) : 1;

    Region *RegionAt(uintptr_t a) const {
        if constexpr (kFlat) {
            return directory_[a >> kRegionBits];
        } else {
            const auto *entry = regions_.Find(RegionKey(a));
            return entry ? entry->value : nullptr;
        }
    }
    Region *NewRegion(uintptr_t a) {
        storage_.push_back(std::make_unique<Region>());
        Region *region = storage_.back().get();
        if constexpr (kFlat)
            directory_[a >> kRegionBits] = region;
        else
            regions_.Put(RegionKey(a), region);
        return region;
    }

    Region *directory_[kDirectoryEntries];
    AddressMap<Region *> regions_;  // wider address spaces only
    std::vector<std::unique_ptr<Region>> storage_;
    size_t count_ = 0;
};

}  // namespace platform::rt
