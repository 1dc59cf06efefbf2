// Mutable dictionaries that honour their key and value callbacks exactly. Storage is one flat
// table of slots (key and value, 8 bytes on a 32-bit system) with open addressing and linear
// probing, kept at most three quarters full and grown by doubling past whatever the initial
// capacity was (of any size, not only a power of two, so that a large table is not up to twice as
// big as its entries need: the slot is the hash scaled to the table's size); a removal shifts the
// rest of its cluster back, so no tombstones pile up. Tables of 2 MiB and more ask for huge pages,
// so that a look-up in a large table does not miss in the address translation as well.
//
// Beside the slots, one byte per slot holds a tag: zero for an empty slot, else seven bits of the
// key's hash (mixed apart from the bits that choose the slot) and a set top bit. No hash is
// stored: a slot of key, value and hash took half as much memory again, and among a million
// entries a table that size falls out of the caches more often than not. A look-up reads the tags
// from the key's home on and only the slots whose tag matches, so a probed key that is not the one
// asked for is compared through the equal callback about once in 128; the hash callback answers
// again for a stored key when a removal or a larger table must know its home. The home slot's
// line is fetched while the tags are read, so the two reads overlap.
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "../foundation/FoundationPrivate.h"

namespace platform {
namespace {

const void *TypeRetain(CFAllocatorRef, const void *value) { return CFRetain(value); }
void TypeRelease(CFAllocatorRef, const void *value) { CFRelease(value); }
Boolean TypeEqual(const void *a, const void *b) { return CFEqual(a, b); }

class SlotTable {
public:
    struct Slot {
        const void *key;
        const void *value;
    };

    SlotTable() = default;
    SlotTable(const SlotTable &) = delete;
    SlotTable &operator=(const SlotTable &) = delete;
    ~SlotTable() { std::free(slots_); }

    void Configure(CFDictionaryHashCallBack hash, CFDictionaryEqualCallBack equal, size_t expected) {
        hash_ = hash;
        equal_ = equal;
        Reallocate(CapacityFor(expected));
    }

    size_t size() const { return count_; }

    CFHashCode HashOf(const void *key) const {
        return hash_ ? hash_(key) : static_cast<CFHashCode>(reinterpret_cast<uintptr_t>(key));
    }

    // The slot holding `key`, or nullptr.
    Slot *Find(const void *key) const {
        if (count_ == 0) return nullptr;
        CFHashCode hash = HashOf(key);
        size_t i = Home(hash);
        uint8_t tag = TagOf(hash);
        __builtin_prefetch(&slots_[i]);
        for (;; i = Next(i)) {
            uint8_t t = tags_[i];
            if (t == tag) {
                Slot &slot = slots_[i];
                if (slot.key == key || (equal_ && equal_(slot.key, key))) return &slot;
            } else if (t == kEmptyTag) {
                return nullptr;
            }
        }
    }

    // Enters a key known to be absent.
    void Insert(const void *key, const void *value) {
        if ((count_ + 1) * 4 > capacity_ * 3) Reallocate(capacity_ ? capacity_ * 2 : kMinimumCapacity);
        Place(Slot{key, value});
        ++count_;
    }

    // Empties the slot, which Find answered. The homes of the slots after it are asked of the
    // hash callback before anything moves, so that a callback that raises leaves the table whole.
    void Erase(Slot *slot) {
        size_t hole = static_cast<size_t>(slot - slots_);
        homes_.clear();
        for (size_t next = Next(hole); tags_[next] != kEmptyTag; next = Next(next))
            homes_.push_back(Home(HashOf(slots_[next].key)));
        // Slots after the hole move back into it unless their own home lies between the hole
        // and where they are (cyclically), which would put them before their home.
        size_t run = 0;
        for (size_t next = Next(hole); tags_[next] != kEmptyTag; next = Next(next)) {
            size_t home = homes_[run++];
            bool staysPut = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (staysPut) continue;
            slots_[hole] = slots_[next];
            tags_[hole] = tags_[next];
            hole = next;
        }
        tags_[hole] = kEmptyTag;
        --count_;
    }

    // Hands every entry to `take` after the table is emptied (and shrunk), so that what `take`
    // releases finds a consistent dictionary.
    template <class Take> void TakeAll(Take take) {
        Slot *old = slots_;
        const uint8_t *oldTags = tags_;
        size_t oldCapacity = capacity_;
        slots_ = nullptr;
        tags_ = nullptr;
        capacity_ = 0;
        count_ = 0;
        Reallocate(kMinimumCapacity);
        for (size_t i = 0; i < oldCapacity; ++i)
            if (oldTags[i] != kEmptyTag) take(old[i].key, old[i].value);
        std::free(old);
    }

    template <class Visit> void ForEach(Visit visit) const {
        for (size_t i = 0; i < capacity_; ++i)
            if (tags_[i] != kEmptyTag) visit(slots_[i].key, slots_[i].value);
    }

private:
    static constexpr size_t kMinimumCapacity = 16;
    static constexpr size_t kHugePage = size_t(2) << 20;
    static constexpr uint8_t kEmptyTag = 0;

    static size_t CapacityFor(size_t expected) {
        size_t capacity = expected + expected / 3 + 1;
        return capacity < kMinimumCapacity ? kMinimumCapacity : capacity;
    }

    size_t Home(CFHashCode hash) const {
        // Multiplicative hashing (addresses, the commonest keys, differ in their middle bits),
        // the mixed word then scaled to the table's size.
        uint32_t mixed = static_cast<uint32_t>(hash) * 2654435769u;
        return static_cast<size_t>((static_cast<uint64_t>(mixed) * capacity_) >> 32);
    }
    // Mixed by another multiplier, so that keys sharing a cluster (whose homes are close) seldom
    // share a tag.
    static uint8_t TagOf(CFHashCode hash) {
        return static_cast<uint8_t>(0x80u | ((static_cast<uint32_t>(hash) * 0x85EBCA77u) >> 25));
    }
    size_t Next(size_t i) const { return i + 1 == capacity_ ? 0 : i + 1; }

    void Place(const Slot &entry) { Place(entry, HashOf(entry.key)); }
    void Place(const Slot &entry, CFHashCode hash) {
        size_t i = Home(hash);
        while (tags_[i] != kEmptyTag) i = Next(i);
        slots_[i] = entry;
        tags_[i] = TagOf(hash);
    }

    // One block: the slots, then their tags, all empty.
    void Allocate(size_t capacity) {
        size_t bytes = capacity * (sizeof(Slot) + 1);
        void *memory = nullptr;
        if (bytes >= kHugePage) {
            memory = std::aligned_alloc(kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage);
            if (memory) madvise(memory, bytes, MADV_HUGEPAGE);  // a request: refused, pages stay small
        } else {
            memory = std::malloc(bytes);
        }
        if (!memory) Fatal("out of memory for a dictionary of %zu slots", capacity);
        slots_ = static_cast<Slot *>(memory);
        tags_ = reinterpret_cast<uint8_t *>(slots_ + capacity);
        std::memset(tags_, kEmptyTag, capacity);
        capacity_ = capacity;
    }

    // Every key's hash is asked before the new block replaces the old, so that a hash callback
    // that raises leaves the table as it was.
    void Reallocate(size_t capacity) {
        std::vector<CFHashCode> hashes;
        hashes.reserve(count_);
        for (size_t i = 0; i < capacity_; ++i)
            if (tags_[i] != kEmptyTag) hashes.push_back(HashOf(slots_[i].key));
        Slot *old = slots_;
        const uint8_t *oldTags = tags_;
        size_t oldCapacity = capacity_;
        Allocate(capacity);
        size_t next = 0;
        for (size_t i = 0; i < oldCapacity; ++i)
            if (oldTags[i] != kEmptyTag) Place(old[i], hashes[next++]);
        std::free(old);
    }

    Slot *slots_ = nullptr;
    uint8_t *tags_ = nullptr;  // inside the slots' block, after them
    size_t capacity_ = 0;
    size_t count_ = 0;
    CFDictionaryHashCallBack hash_ = nullptr;
    CFDictionaryEqualCallBack equal_ = nullptr;
    std::vector<size_t> homes_;  // Erase's: the homes of the cluster after the hole
};

struct DictionaryObject : objc_object {
    CFDictionaryKeyCallBacks keyCallBacks{};  // all NULL: identity
    CFDictionaryValueCallBacks valueCallBacks{};
    SlotTable entries;

    void Configure(const CFDictionaryKeyCallBacks *keys, const CFDictionaryValueCallBacks *values, CFIndex capacity) {
        keyCallBacks = keys ? *keys : CFDictionaryKeyCallBacks{};
        valueCallBacks = values ? *values : CFDictionaryValueCallBacks{};
        entries.Configure(keyCallBacks.hash, keyCallBacks.equal, capacity > 0 ? size_t(capacity) : 0);
    }
    const void *RetainKey(const void *key) const { return keyCallBacks.retain ? keyCallBacks.retain(nullptr, key) : key; }
    const void *RetainValue(const void *v) const { return valueCallBacks.retain ? valueCallBacks.retain(nullptr, v) : v; }
    void ReleaseKey(const void *key) const {
        if (keyCallBacks.release) keyCallBacks.release(nullptr, key);
    }
    void ReleaseValue(const void *v) const {
        if (valueCallBacks.release) valueCallBacks.release(nullptr, v);
    }
    void Add(const void *key, const void *value) {
        if (entries.Find(key)) return;
        const void *k = RetainKey(key);
        const void *v = RetainValue(value);
        Insert(k, v);  // probed afresh: the callbacks may have changed the table
    }
    void Set(const void *key, const void *value) {
        if (!entries.Find(key)) return Add(key, value);
        const void *v = RetainValue(value);  // retain first: the old and new value may be the same
        SlotTable::Slot *slot = entries.Find(key);  // afresh: the callback may have changed the table
        if (!slot) return Insert(RetainKey(key), v);
        const void *old = slot->value;
        slot->value = v;
        ReleaseValue(old);
    }
    // Enters a retained key and value; when the table cannot take them (a hash callback raised
    // while it grew) their references are given back and the table stays as it was.
    void Insert(const void *k, const void *v) {
        try {
            entries.Insert(k, v);
        } catch (...) {
            ReleaseKey(k);
            ReleaseValue(v);
            throw;
        }
    }
    void Remove(const void *key) {
        SlotTable::Slot *slot = entries.Find(key);
        if (!slot) return;
        const void *k = slot->key, *v = slot->value;
        entries.Erase(slot);
        ReleaseKey(k);
        ReleaseValue(v);
    }
    void RemoveAll() {
        entries.TakeAll([this](const void *k, const void *v) {
            ReleaseKey(k);
            ReleaseValue(v);
        });
    }
    ~DictionaryObject() { RemoveAll(); }
};

Class gDictionary = Nil;
Class gMutableDictionary = Nil;

DictionaryObject *Checked(CFDictionaryRef d, const char *function) {
    if (!d) return nullptr;
    id obj = reinterpret_cast<id>(const_cast<__CFDictionary *>(d));
    if (!IsLiveObject(obj)) Fatal("%s: %p is not a live object", function, static_cast<const void *>(d));
    if (!ClassInheritsFrom(object_getClass(obj), gDictionary))
        Fatal("%s: %p is a %s, not a dictionary", function, static_cast<const void *>(d), object_getClassName(obj));
    return static_cast<DictionaryObject *>(obj);
}

DictionaryObject *CheckedMutable(CFMutableDictionaryRef d, const char *function) {
    DictionaryObject *dict = Checked(d, function);
    if (!dict) Fatal("%s called with a NULL dictionary", function);
    return dict;
}

std::string DescribeItem(CFDictionaryCopyDescriptionCallBack copy, const void *item) {
    if (copy) {
        CFStringRef text = copy(item);
        if (text) {
            std::string s = UTF8(reinterpret_cast<id>(const_cast<__CFString *>(text)));
            CFRelease(text);
            return s;
        }
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "<%p>", item);
    return buf;
}

id DictionaryInit(DictionaryObject *self, SEL) {
    self->Configure(&kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks, 0);
    return self;
}

NSUInteger DictionaryCount(DictionaryObject *self, SEL) { return self->entries.size(); }

id DictionaryObjectForKey(DictionaryObject *self, SEL, id key) {
    if (!key) return nil;
    SlotTable::Slot *slot = self->entries.Find(key);
    return slot ? reinterpret_cast<id>(const_cast<void *>(slot->value)) : nil;
}

void DictionarySetObjectForKey(DictionaryObject *self, SEL, id value, id key) {
    if (!value || !key) Raise(NSInvalidArgumentException, "*** -[NSMutableDictionary setObject:forKey:]: %s cannot be nil",
                              value ? "key" : "object");
    self->Set(key, value);
}

void DictionaryRemoveObjectForKey(DictionaryObject *self, SEL, id key) {
    if (key) self->Remove(key);
}

id DictionaryDescription(DictionaryObject *self, SEL) {
    char head[96];
    std::snprintf(head, sizeof head, "<CFDictionary %p>{count = %lu, entries =>\n", static_cast<void *>(self),
                  static_cast<unsigned long>(self->entries.size()));
    std::string text = head;
    self->entries.ForEach([&](const void *k, const void *v) {
        text += '\t';
        text += DescribeItem(self->keyCallBacks.copyDescription, k);
        text += " = ";
        text += DescribeItem(self->valueCallBacks.copyDescription, v);
        text += '\n';
    });
    text += '}';
    return MakeString(text);
}

}  // namespace

TKV_PLATFORM_SETUP(Layer::Foundation, DefineNSDictionary) {
    gDictionary = DefineClass<DictionaryObject>("NSDictionary", objc_getClass("NSObject"));
    gMutableDictionary = DefineClass<DictionaryObject>("NSMutableDictionary", gDictionary);
    platform::AddMethods(gDictionary, {
        platform::Method("init", &DictionaryInit),
        platform::Method("count", &DictionaryCount),
        platform::Method("objectForKey:", &DictionaryObjectForKey),
        platform::Method("description", &DictionaryDescription),
    });
    platform::AddMethods(gMutableDictionary, {
        platform::Method("setObject:forKey:", &DictionarySetObjectForKey),
        platform::Method("removeObjectForKey:", &DictionaryRemoveObjectForKey),
    });
}

}  // namespace platform

using namespace platform;

extern "C" {

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {0, &TypeRetain, &TypeRelease, &CFCopyDescription,
                                                                &TypeEqual, &CFHash};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {0, &TypeRetain, &TypeRelease, &CFCopyDescription,
                                                                    &TypeEqual};

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks *keyCallBacks,
                                                 const CFDictionaryValueCallBacks *valueCallBacks) {
    if (capacity < 0) return nullptr;
    EnsureLoaded();
    auto *dict = static_cast<DictionaryObject *>(AllocateInstance(gMutableDictionary));
    dict->Configure(keyCallBacks, valueCallBacks, capacity);
    return reinterpret_cast<CFMutableDictionaryRef>(static_cast<objc_object *>(dict));
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
    DictionaryObject *d = Checked(theDict, "CFDictionaryGetCount");
    return d ? CFIndex(d->entries.size()) : 0;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef theDict, const void *key, const void **value) {
    DictionaryObject *d = Checked(theDict, "CFDictionaryGetValueIfPresent");
    if (!d) return false;
    InPlatform inside;
    SlotTable::Slot *slot = d->entries.Find(key);
    if (!slot) return false;
    if (value) *value = slot->value;
    return true;
}

const void *CFDictionaryGetValue(CFDictionaryRef theDict, const void *key) {
    const void *value = nullptr;
    return CFDictionaryGetValueIfPresent(theDict, key, &value) ? value : nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef theDict, const void *key) {
    return CFDictionaryGetValueIfPresent(theDict, key, nullptr);
}

void CFDictionaryAddValue(CFMutableDictionaryRef theDict, const void *key, const void *value) {
    DictionaryObject *d = CheckedMutable(theDict, "CFDictionaryAddValue");
    InPlatform inside;
    d->Add(key, value);
}

void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void *key, const void *value) {
    DictionaryObject *d = CheckedMutable(theDict, "CFDictionarySetValue");
    InPlatform inside;
    d->Set(key, value);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef theDict, const void *key) {
    DictionaryObject *d = CheckedMutable(theDict, "CFDictionaryRemoveValue");
    InPlatform inside;
    d->Remove(key);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef theDict) {
    DictionaryObject *d = CheckedMutable(theDict, "CFDictionaryRemoveAllValues");
    InPlatform inside;
    d->RemoveAll();
}

}  // extern "C"
