// The system allocator's policy for large blocks, set when the system library loads.
//
// The Mac's allocator keeps a recently freed large block and hands its pages to the next
// allocation of that size, so a program that makes and drops the same big buffer over and over
// (a long string converted again and again, an image rendered again) pays for the pages once.
// 32-bit glibc instead serves every block above 512 KiB from a fresh mapping and unmaps it on
// free, and that threshold cannot be raised there: each such allocation is new, zero-filled
// memory and a page fault per 4 KiB. So large blocks come from the heap like small ones, and
// freed memory at the top of the heap goes back to the kernel only past kKeptFreeBytes.
//
// Under AddressSanitizer the sanitizer's allocator serves every block and these settings have
// no effect.
#include <malloc.h>

namespace {

constexpr int kKeptFreeBytes = 64 << 20;

__attribute__((constructor)) void KeepFreedLargeBlocksForReuse() {
#ifdef M_MMAP_MAX
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
#endif
}

}  // namespace
