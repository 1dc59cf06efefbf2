// Object storage: instances allocated with a header before them, counted live under their class
// from allocation to deallocation, and known to the runtime as live while they are.
#include <cstdlib>

#include "RuntimePrivate.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

rt::ObjectAddresses *rt::gObjectAddresses = nullptr;

rt::ObjectAddresses &rt::MakeObjectAddresses() {
    gObjectAddresses = new ObjectAddresses;
    return *gObjectAddresses;
}

rt::LiveCounts &rt::Live() {
    static auto *counts = new LiveCounts;  // never destroyed: objects die until the very end
    return *counts;
}

namespace {

// The count kept under the class's name, found by name once per class.
long &LiveCountOf(Class cls) {
    long *&count = rt::InfoOf(cls)->liveCount;
    if (!count) count = &rt::Live().byName[cls->name];
    return *count;
}

id AllocateStorage(Class cls, const InstanceKind &kind, bool immortal) {
    void *block = std::calloc(1, sizeof(rt::ObjectHeader) + kind.size);
    if (!block) Fatal("out of memory allocating a %s", cls ? cls->name : "constant");
#ifdef __SANITIZE_ADDRESS__
    // A live object is reachable through the runtime, which knows every one, so the leak
    // checker counts it, and what it holds, as reachable: an object alive when the process ends
    // (one autoreleased with no pool, which Cocoa leaks on purpose, or one kept to the end) is
    // not reported. Whether a test gives back its objects is proven by the live counts.
    __lsan_ignore_object(block);
#endif
    auto *header = static_cast<rt::ObjectHeader *>(block);
    header->magic = rt::kObjectMagic;
    header->retainCount = 1;
    header->flags = immortal ? rt::kImmortal : 0;
    void *storage = header + 1;
    kind.construct(storage);
    id obj = static_cast<id>(storage);
    obj->isa = cls;
    if (!rt::Addresses().instances.Insert(obj)) Fatal("new object at %p, which is taken or not aligned", storage);
    return obj;
}

}  // namespace

id AllocateInstance(Class cls) {
    if (!cls || !rt::IsClassObject(cls)) Fatal("alloc on something that is not a class");
    const InstanceKind *kind = rt::InfoOf(cls)->kind;
    if (!kind) Fatal("class %s has no instance storage: it does not descend from a platform class", cls->name);
    id obj = AllocateStorage(cls, *kind, false);
    rt::HeaderOf(obj)->countedAs = cls;
    ++LiveCountOf(cls);
    ++rt::Live().total;
    return obj;
}

id rt::AllocateImmortal(Class cls, const InstanceKind &kind) { return AllocateStorage(cls, kind, true); }

void rt::SetClassOfImmortal(id obj, Class cls) { obj->isa = cls; }

void DestroyInstance(id obj) {
    rt::ObjectAddresses &addresses = rt::Addresses();
    if (!obj || !addresses.instances.Contains(obj))
        Fatal("dealloc of %p, which is not a live object", static_cast<void *>(obj));
    rt::ObjectHeader *header = rt::HeaderOf(obj);
    if (header->flags & rt::kImmortal) return;
    Class counted = header->countedAs;
    const InstanceKind *kind = rt::InfoOf(obj->isa)->kind;
    addresses.instances.Erase(obj);
    kind->destroy(obj);
    header->magic = 0;
    std::free(header);
    if (counted) {
        --LiveCountOf(counted);
        --rt::Live().total;
    }
}

void CountLive(const char *kind, long delta) {
    rt::LiveCounts &live = rt::Live();
    live.byName[kind] += delta;
    live.total += delta;
}

bool IsLiveObject(const void *obj) { return rt::IsLive(obj); }

id Retain(id obj) { return obj ? objc::Send<id>(obj, platform::Sel<"retain">()) : nil; }
void Release(id obj) {
    if (obj) objc::Send<void>(obj, platform::Sel<"release">());
}
id Autorelease(id obj) { return obj ? objc::Send<id>(obj, platform::Sel<"autorelease">()) : nil; }

}  // namespace platform
