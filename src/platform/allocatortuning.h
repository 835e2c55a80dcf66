#pragma once
// Process-wide allocator settings, applied once at start-up before any thread exists.

namespace Quorrel {

class AllocatorTuning final {
public:
    // Grows the heap in 32 MB steps. Measured with scanbench's scan of 150,000 tasks, 18
    // interleaved runs with and without: the first scan, which builds its tasks from several
    // pool threads at once, took less wall time with it in 15 (median ~15% less) at equal CPU
    // time, page faults, heap growth calls and peak memory; the cache load showed no
    // difference, so the scan alone is why it is here.
    static void applyForBulkLoads();
};

} // namespace Quorrel
