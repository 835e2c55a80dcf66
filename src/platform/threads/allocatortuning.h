#pragma once
// Process-wide allocator settings, applied once at start-up before any thread exists, and the
// release of what the allocator keeps after bulk work; any thread.

namespace Quorrel {

class AllocatorTuning final {
public:
    // Grows the heap in 32 MB steps. Measured with scanbench's scan of 150,000 tasks, 18
    // interleaved runs with and without: the first scan, which builds its tasks from several
    // pool threads at once, took less wall time with it in 15 (median ~15% less) at equal CPU
    // time, page faults, heap growth calls and peak memory; the cache load showed no
    // difference, so the scan alone is why it is here.
    static void applyForBulkLoads();
    // Hands every arena's free pages back to the system. Walks the whole heap under each
    // arena's lock: call it off the main thread, once bulk work is done (see HeapTrimmer).
    static void releaseFreePages();
};

} // namespace Quorrel
