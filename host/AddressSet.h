// The addresses of the host's live records of one kind (objects, strings, arrays): the set every
// pointer a bundle hands the host is checked against. One flat table, open addressing with linear
// probing, at most half full, a removal shifting the rest of its cluster back (no tombstones).
// Entering an address allocates nothing unless the table doubles, and asking about one is a
// multiply and, mostly, one slot read; a node-based set allocated a node per entry and divided by
// a prime per question, which for a record made and given back on every statement of a script was
// most of its cost. Private to the TKVHost library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class AddressSet {
public:
    size_t size() const { return count_; }

    // 1 when `address` is a member, else 0 (null never is).
    size_t count(const void *address) const {
        if (!address || count_ == 0) return 0;
        for (size_t i = Home(address);; i = (i + 1) & mask_) {
            if (slots_[i] == address) return 1;
            if (!slots_[i]) return 0;
        }
    }

    // False when `address` was a member already. Null is refused.
    bool insert(const void *address) {
        if (!address) return false;
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        size_t i = Home(address);
        for (; slots_[i]; i = (i + 1) & mask_)
            if (slots_[i] == address) return false;
        slots_[i] = address;
        ++count_;
        return true;
    }

    // The number removed, 1 or 0.
    size_t erase(const void *address) {
        if (!address || count_ == 0) return 0;
        size_t hole = Home(address);
        for (; slots_[hole] != address; hole = (hole + 1) & mask_)
            if (!slots_[hole]) return 0;
        // Members after the hole move back into it unless their home lies between the hole and
        // where they are (cyclically), which would put them before their home.
        for (size_t next = (hole + 1) & mask_; slots_[next]; next = (next + 1) & mask_) {
            size_t home = Home(slots_[next]);
            bool staysPut = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (staysPut) continue;
            slots_[hole] = slots_[next];
            hole = next;
        }
        slots_[hole] = nullptr;
        --count_;
        return 1;
    }

private:
    size_t Home(const void *address) const {
        // Addresses differ in their middle bits: the multiply spreads them into the top ones.
        uint32_t mixed = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)) * 2654435769u;
        return static_cast<size_t>(mixed >> shift_);
    }

    void Grow() {
        std::vector<const void *> old(slots_.size() ? slots_.size() * 2 : 16, nullptr);
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        shift_ = 32;
        for (size_t n = slots_.size(); n > 1; n >>= 1) --shift_;
        for (const void *address : old) {
            if (!address) continue;
            size_t i = Home(address);
            while (slots_[i]) i = (i + 1) & mask_;
            slots_[i] = address;
        }
    }

    std::vector<const void *> slots_;  // a power of two long; null marks an empty slot
    size_t mask_ = 0;
    unsigned shift_ = 32;
    size_t count_ = 0;
};

}  // namespace host
