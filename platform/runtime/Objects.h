// Object storage: the header before every instance, and which addresses are objects.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "AddressBitmap.h"
#include "AddressTable.h"
#include "Object.h"

namespace platform::rt {

// Lives just before every allocated object.
struct alignas(16) ObjectHeader {
    uint32_t magic;
    uint32_t retainCount;
    Class countedAs;  // the class it was counted under (its class at allocation)
    uint32_t flags;
};
constexpr uint32_t kObjectMagic = 0x4F424A54;  // "TJBO"
constexpr uint32_t kImmortal = 0x1;

inline ObjectHeader *HeaderOf(id obj) { return reinterpret_cast<ObjectHeader *>(obj) - 1; }

// Every address a message may be sent to. Made on first use, since static initialisers of other
// parts may already send messages, and never destroyed: sends may happen until the very end of
// the process.
struct ObjectAddresses {
    AddressBitmap instances;  // allocated and not yet deallocated
    AddressBitmap classes;  // classes and metaclasses

    bool IsLive(const void *obj) const { return instances.Contains(obj) || classes.Contains(obj); }
};
TKV_INTERNAL extern ObjectAddresses *gObjectAddresses;
TKV_INTERNAL ObjectAddresses &MakeObjectAddresses();
inline ObjectAddresses &Addresses() {
    return __builtin_expect(gObjectAddresses != nullptr, 1) ? *gObjectAddresses : MakeObjectAddresses();
}

inline bool IsClassObject(const void *obj) { return Addresses().classes.Contains(obj); }
inline bool IsLive(const void *obj) { return Addresses().IsLive(obj); }

// Objects alive now, by the name of the class they were counted under, and in all (with the
// records counted by CountLive). Entries never move once made.
struct LiveCounts {
    std::unordered_map<std::string, long> byName;
    long total = 0;
};
TKV_INTERNAL LiveCounts &Live();

// Makes an immortal object that is never counted (constant strings). Storage for `kind`.
TKV_INTERNAL id AllocateImmortal(Class cls, const InstanceKind &kind);
TKV_INTERNAL void SetClassOfImmortal(id obj, Class cls);

// The last reference to `obj` is gone: sends it -dealloc, now or, when the dealloc of a deep
// tree of objects is already nested many levels down, once the outermost dealloc has returned
// (Deallocation.cpp).
TKV_INTERNAL void Deallocate(id obj);

}  // namespace platform::rt
