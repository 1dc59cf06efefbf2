// The addresses of the host's live records of one kind (objects, strings, arrays): the set every
// pointer a bundle hands the host is checked against. One flat table of addresses, open
// addressing with linear probing, at most half full: a check reads one slot and rarely the next,
// and adding or removing a record allocates nothing except when the table grows (doubling), so
// making and giving back records at a steady count costs no heap traffic. Private to the TKVHost
// library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class PointerSet {
public:
    size_t size() const { return count_; }
    // 1 when the address is in the set, else 0 (nullptr never is).
    size_t count(const void *p) const {
        if (!p || slots_.empty()) return 0;
        for (size_t i = Home(p);; i = (i + 1) & mask_) {
            if (slots_[i] == p) return 1;
            if (!slots_[i]) return 0;
        }
    }
    // Adds a non-nil address; one already in the set stays once.
    void insert(const void *p) {
        if (!p) return;
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        size_t i = Home(p);
        for (; slots_[i]; i = (i + 1) & mask_)
            if (slots_[i] == p) return;
        slots_[i] = p;
        ++count_;
    }
    // Removes the address if present. The entries after it in its run move back into the gap,
    // so a probe never stops early at a hole and no tombstones build up.
    void erase(const void *p) {
        if (!p || slots_.empty()) return;
        size_t i = Home(p);
        for (; slots_[i] != p; i = (i + 1) & mask_)
            if (!slots_[i]) return;
        --count_;
        size_t hole = i;
        for (size_t j = (i + 1) & mask_; slots_[j]; j = (j + 1) & mask_) {
            size_t home = Home(slots_[j]);
            // The entry at j may fill the hole when its home is not in (hole, j], cyclically.
            bool between = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (between) continue;
            slots_[hole] = slots_[j];
            hole = j;
        }
        slots_[hole] = nullptr;
    }

private:
    // Records are at least 8-byte aligned: the low bits say nothing, the multiply spreads the rest.
    size_t Home(const void *p) const {
        auto bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) >> 3);
        return static_cast<size_t>((bits * 2654435761u) >> shift_) & mask_;
    }
    void Grow() {
        std::vector<const void *> old = std::move(slots_);
        size_t capacity = old.empty() ? 64 : old.size() * 2;
        slots_.assign(capacity, nullptr);
        mask_ = capacity - 1;
        shift_ = 32;
        for (size_t c = capacity; c > 1; c >>= 1) --shift_;
        count_ = 0;
        for (const void *p : old)
            if (p) insert(p);
    }

    std::vector<const void *> slots_;
    size_t mask_ = 0;
    unsigned shift_ = 32;
    size_t count_ = 0;
};

}  // namespace host
