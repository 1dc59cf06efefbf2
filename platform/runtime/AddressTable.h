// Tables keyed by address with constant-time look-up, insertion and removal, for the runtime's
// hot paths (is this a live object, which method answers this selector): open addressing with
// linear probing over a power-of-two table kept at most half full, the slot chosen by
// multiplicative hashing of the address, and removal by shifting the rest of the cluster back,
// so no tombstones pile up. The null address is never a key. Single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::rt {

template <class Value> class AddressMap {
public:
    struct Entry {
        const void *key = nullptr;
        Value value{};
    };

    AddressMap() { Rehash(kInitialBits); }

    // The entry for `key`, or nullptr.
    const Entry *Find(const void *key) const {
        for (size_t i = Slot(key);; i = (i + 1) & mask_) {
            const Entry &e = entries_[i];
            if (e.key == key) return &e;
            if (!e.key) return nullptr;
        }
    }
    bool Contains(const void *key) const { return Find(key) != nullptr; }

    // Adds or replaces; answers whether the key is new.
    bool Put(const void *key, Value value) {
        if (Entry *e = const_cast<Entry *>(Find(key))) {
            e->value = value;
            return false;
        }
        if ((count_ + 1) * 2 > entries_.size()) Rehash(bits_ + 1);
        Place(key, value);
        ++count_;
        return true;
    }

    // Answers whether the key was there.
    bool Erase(const void *key) {
        size_t hole = Slot(key);
        while (entries_[hole].key != key) {
            if (!entries_[hole].key) return false;
            hole = (hole + 1) & mask_;
        }
        // Entries after the hole move back into it unless their own slot lies between the hole
        // and where they are (cyclically), which would put them before their slot.
        for (size_t next = (hole + 1) & mask_; entries_[next].key; next = (next + 1) & mask_) {
            size_t home = Slot(entries_[next].key);
            bool staysPut = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (staysPut) continue;
            entries_[hole] = entries_[next];
            hole = next;
        }
        entries_[hole] = Entry{};
        --count_;
        return true;
    }

    void Clear() {
        for (Entry &e : entries_) e = Entry{};
        count_ = 0;
    }
    size_t size() const { return count_; }

private:
    static constexpr unsigned kInitialBits = 4;

    size_t Slot(const void *key) const {
        uint32_t bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
        return static_cast<size_t>((bits * 2654435769u) >> (32 - bits_));
    }
    void Place(const void *key, Value value) {
        size_t i = Slot(key);
        while (entries_[i].key) i = (i + 1) & mask_;
        entries_[i] = Entry{key, value};
    }
    void Rehash(unsigned bits) {
        std::vector<Entry> old;
        old.swap(entries_);
        bits_ = bits;
        entries_.assign(size_t(1) << bits, Entry{});
        mask_ = entries_.size() - 1;
        for (const Entry &e : old)
            if (e.key) Place(e.key, e.value);
    }

    std::vector<Entry> entries_;
    size_t mask_ = 0;
    size_t count_ = 0;
    unsigned bits_ = 0;
};

// A set of addresses.
class AddressSet {
public:
    bool Contains(const void *key) const { return map_.Contains(key); }
    bool Insert(const void *key) { return map_.Put(key, true); }
    bool Erase(const void *key) { return map_.Erase(key); }
    size_t size() const { return map_.size(); }

private:
    AddressMap<bool> map_;
};

}  // namespace platform::rt
