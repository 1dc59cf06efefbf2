#include "Allocations.h"

#include <cstdlib>
#include <new>

namespace {
long gAllocations = 0;
}

namespace bench {

#ifndef __SANITIZE_ADDRESS__
bool Counting() { return true; }
#else
bool Counting() { return false; }
#endif
long Allocations() { return gAllocations; }

}  // namespace bench

#ifndef __SANITIZE_ADDRESS__
// Each form allocates with malloc and frees with free, so any new meets any delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(std::size_t size) {
    ++gAllocations;
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    ++gAllocations;
    return std::malloc(size ? size : 1);
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept { return operator new(size, tag); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
#endif
