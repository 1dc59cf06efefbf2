// Class records: their names, their place in the hierarchy and their method tables.
#pragma once

#include <ffi.h>

#include <cstdint>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "AddressTable.h"
#include "DirectCall.h"
#include "Encoding.h"
#include "Object.h"

namespace platform::rt {

// How the fast path of a send calls a method (Send.cpp), known from its signature when it is
// registered.
enum class CallShape : uint8_t {
    kGeneral,  // through libffi, on the general path
    kNoArgsVoid,  // void f(self, _cmd)
    kNoArgsWord,  // a 4-byte result in a register, no arguments
    kNoArgsByte,  // a 1-byte result in a register, no arguments
    kNoArgsFloat,  // a float result, no arguments
    kNoArgsStruct8,  // an 8-byte structure returned in memory, no arguments
    kNoArgsStruct16,  // a 16-byte structure returned in memory (NSRect), no arguments
    kOneWordVoid,  // void f(self, _cmd, one 4-byte argument)
    kWords,  // any other direct call: the arguments packed in words for its invoker
};

struct Method {
    // What the fast path of a send reads, first.
    IMP imp = nullptr;
    const char *internedTypes = nullptr;  // the runtime's one copy of the registered text
    CallShape shape = CallShape::kGeneral;
    bool platform = false;  // defined by the platform itself: sends from inside are not traced
    bool cifReady = false;  // the libffi call is prepared (on the first send that needs it)

    SEL selector = nullptr;
    std::string types;  // as registered
    enc::Signature signature;
    DirectCall direct;  // when the signature allows it: called without libffi
    ffi_cif cif{};
    std::vector<ffi_type *> argumentTypes;
};

// What a class's cache keeps per selector: the method (nullptr: no class of the chain answers)
// and beside it the copy of what the send's fast path reads, so that a send reads no further
// than the cache's slot.
struct CachedMethod {
    Method *method = nullptr;
    IMP imp = nullptr;
    const char *types = nullptr;
    CallShape shape = CallShape::kGeneral;
    bool platform = false;
};

// The call shape of a signature with this direct call (kGeneral: libffi makes the call).
TKV_INTERNAL CallShape ShapeOf(const enc::Signature &signature, const DirectCall &direct);

struct ClassInfo {
    std::unordered_map<SEL, std::unique_ptr<Method>> methods;
    // Look-up results along the superclass chain by interned selector (nullptr: none answers).
    // Emptied when a method is added to this class or to any class it inherits from.
    AddressMap<CachedMethod> cache;
    // The classes whose superclass is this one. For the root class that includes the root
    // metaclass, whose look-ups end in the root class.
    std::vector<Class> subclasses;
    const InstanceKind *kind = nullptr;  // nearest platform instance type
    long *liveCount = nullptr;  // its entry in the live counts by name, once it has one
    bool platform = false;
    bool registered = false;
};

inline ClassInfo *InfoOf(Class cls) { return static_cast<ClassInfo *>(cls->runtime_private); }

// The registered class of that name, or Nil.
TKV_INTERNAL Class FindClass(const char *name);

// The runtime's lasting copy of a type encoding's text: equal texts give the same pointer.
TKV_INTERNAL const char *InternEncoding(const char *types);

}  // namespace platform::rt
