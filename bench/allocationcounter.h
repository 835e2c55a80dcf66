#pragma once
// Counts the heap allocations of the process (malloc, calloc, a realloc that allocates anew):
// a benchmark linking this replaces the allocator's entry points with counting ones. Counting
// is off until start(); any thread.

#include <cstdint>

namespace Quorrel::Bench {

class AllocationCounter final {
public:
    static void start();
    static void stop();
    static std::uint64_t count();
    // Bytes the allocator hands out at this moment (mallinfo2's in-use figure).
    static std::uint64_t bytesInUse();
};

} // namespace Quorrel::Bench
