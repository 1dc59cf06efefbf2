/* What the runtime's own sources share: class records, object headers, method records. */
#ifndef TKV_PLATFORM_RUNTIME_PRIVATE_H
#define TKV_PLATFORM_RUNTIME_PRIVATE_H

#include <ffi.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "AddressBitmap.h"
#include "AddressTable.h"
#include "DirectCall.h"
#include "Encoding.h"
#include "Object.h"

namespace tkv::rt {

struct Method {
    SEL selector = nullptr;
    IMP imp = nullptr;
    std::string types;     /* as registered */
    const char *internedTypes = nullptr; /* the runtime's one copy of that text */
    enc::Signature signature;
    bool platform = false; /* defined by the platform itself: sends from inside are not traced */
    bool cifReady = false;
    DirectCall direct;     /* when the signature allows it: called without libffi */
    ffi_cif cif{};
    std::vector<ffi_type *> argumentTypes;
};

struct ClassInfo {
    std::unordered_map<SEL, std::unique_ptr<Method>> methods;
    /* Look-up results along the superclass chain by interned selector (nullptr: none answers),
       dropped whenever any method table changes. */
    AddressMap<Method *> cache;
    unsigned cacheGeneration = 0;
    const InstanceKind *kind = nullptr; /* nearest platform instance type */
    long *liveCount = nullptr;          /* its entry in the live counts by name, once it has one */
    bool platform = false;
    bool registered = false;
};

/* Lives just before every allocated object. */
struct alignas(16) ObjectHeader {
    uint32_t magic;
    uint32_t retainCount;
    Class countedAs; /* the class it was counted under (its class at allocation) */
    uint32_t flags;
};
constexpr uint32_t kObjectMagic = 0x4F424A54; /* "TJBO" */
constexpr uint32_t kImmortal = 0x1;

inline ObjectHeader *HeaderOf(id obj) { return reinterpret_cast<ObjectHeader *>(obj) - 1; }
inline ClassInfo *InfoOf(Class cls) { return static_cast<ClassInfo *>(cls->runtime_private); }

TKV_INTERNAL bool IsClassObject(const void *obj);
/* Appends "<ClassName>", @"text" for strings, or "nil". */
TKV_INTERNAL void FormatObject(id obj, std::string &out);
/* Makes an immortal object that is never counted (constant strings). Storage for `kind`. */
TKV_INTERNAL id AllocateImmortal(Class cls, const InstanceKind &kind);
TKV_INTERNAL void SetClassOfImmortal(id obj, Class cls);

/* Autorelease pool hooks, provided by Foundation. */
TKV_INTERNAL void AddToAutoreleasePool(id obj);
/* True for NSString objects; provided by Foundation for the trace. */
TKV_INTERNAL bool IsStringObject(id obj);

}  // namespace tkv::rt

#endif
