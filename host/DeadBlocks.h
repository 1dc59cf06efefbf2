// Whether the host keeps the blocks of its dead records (objects, arrays, strings) for the next
// records it makes. Kept blocks spare the allocator at a steady count, but the next record of
// the size then lies at the address of the one that died, so a bundle's stale pointer would pass
// the host's liveness check and reach a live record of someone else. When AddressSanitizer runs
// in the process (a sanitized build, or a fuzz target whose sanitizer runtime the host library
// was linked into without being instrumented itself) nothing is kept: every block goes back to
// the heap, and the sanitizer's quarantine reports a use after the record died. Private to the
// TKVHost library.
#pragma once

#include <cstddef>

extern "C" void __asan_poison_memory_region(void const volatile *, size_t) __attribute__((weak));

namespace host {

inline bool KeepDeadBlocks() {
    static const bool keep = &__asan_poison_memory_region == nullptr;
    return keep;
}

}  // namespace host
