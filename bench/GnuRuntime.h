// GCC's Objective-C runtime (libobjc, from Debian's gobjc packages) as the reference a real
// runtime sets for a message send: objc_msg_lookup, then a call of the implementation it answers,
// which is what code compiled by gcc for that runtime does for every message.
//
// The library is loaded on its own (dlopen with RTLD_DEEPBIND), since the platform stand-in
// linked into the same process exports functions of the same names; the library binds to its
// own. Only its documented C interface is used, declared here from that documentation.
#pragma once

#include <string>

namespace bench::gnu {

// The runtime's own handles, opaque to the benchmark.
using Id = void *;
using Sel = const void *;
using Imp = void *;

struct Runtime {
    Imp (*msgLookup)(Id receiver, Sel op) = nullptr;  // objc_msg_lookup
    Sel (*registerName)(const char *name) = nullptr;  // sel_registerName
};

// The runtime, or nullptr with `why` set when the library cannot be loaded (not installed, or
// not loadable in this process, as under AddressSanitizer).
const Runtime *Load(std::string &why);

// An instance of a subclass of the runtime's root class `Object`, made at run time with one
// method per row; nullptr (and `why`) when the runtime refuses.
struct MethodRow {
    const char *selector;
    Imp function;
    const char *types;
};
Id NewInstance(const Runtime &runtime, const char *className, const MethodRow *rows, int count, std::string &why);
// Frees an instance NewInstance made (object_dispose).
void Dispose(Id instance);

}  // namespace bench::gnu
