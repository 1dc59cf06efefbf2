// Heap allocations counted for the whole process (the bundles' included) by replacing operator
// new, so that a benchmark can report how many one call or one round makes. Not counted under
// AddressSanitizer, which keeps its own allocator: there Counting() is false.
#pragma once

namespace bench {

bool Counting();
long Allocations();

}  // namespace bench
