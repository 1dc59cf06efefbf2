// A map keyed by address, for records kept per live wrapper: one flat table of (key, value)
// slots, open addressing with linear probing, at most half full, entries after a removed one
// moved back into its place (no tombstones). Adding and removing allocate nothing except when
// the table grows, so wrappers made and given back at a steady count cost the heap nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace tkv {

template <class Key, class Value> class AddressMap {
public:
    // The value kept for the key, or nullptr.
    Value *Find(Key key) {
        if (!key || slots_.empty()) return nullptr;
        for (size_t i = Home(key);; i = Next(i)) {
            if (slots_[i].key == key) return &slots_[i].value;
            if (!slots_[i].key) return nullptr;
        }
    }
    // Sets the key's value, adding the key when it is new. False when there is no memory to grow.
    bool Put(Key key, Value value) {
        if (!key) return false;
        if (Value *found = Find(key)) {
            *found = value;
            return true;
        }
        if ((count_ + 1) * 2 > slots_.size() && !Grow()) return false;
        size_t i = Home(key);
        while (slots_[i].key) i = Next(i);
        slots_[i] = {key, value};
        ++count_;
        return true;
    }
    void Remove(Key key) {
        if (!key || slots_.empty()) return;
        size_t i = Home(key);
        for (; slots_[i].key != key; i = Next(i))
            if (!slots_[i].key) return;
        --count_;
        size_t hole = i;
        for (size_t j = Next(i); slots_[j].key; j = Next(j)) {
            size_t home = Home(slots_[j].key);
            // The entry at j may fill the hole unless its home lies in (hole, j], cyclically.
            bool between = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (between) continue;
            slots_[hole] = slots_[j];
            hole = j;
        }
        slots_[hole] = Slot();
    }

private:
    struct Slot {
        Key key = nullptr;
        Value value{};
    };
    size_t Next(size_t i) const { return (i + 1) & (slots_.size() - 1); }
    // Addresses of records are at least 8-byte aligned; the multiply spreads the bits above.
    size_t Home(Key key) const {
        auto bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key) >> 3);
        return static_cast<size_t>((bits * 2654435761u) >> shift_);
    }
    bool Grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        size_t capacity = old.empty() ? 64 : old.size() * 2;
        try {
            slots_.resize(capacity);
        } catch (const std::bad_alloc &) {
            slots_.swap(old);
            return false;
        }
        shift_ = 32;
        for (size_t c = capacity; c > 1; c >>= 1) --shift_;
        count_ = 0;
        for (const Slot &s : old)
            if (s.key) Put(s.key, s.value);
        return true;
    }

    std::vector<Slot> slots_;
    unsigned shift_ = 32;
    size_t count_ = 0;
};

}  // namespace tkv
