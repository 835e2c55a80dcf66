#pragma once
// Process-wide allocator settings, applied once at start-up before any thread exists.

namespace Quorrel {

class AllocatorTuning final {
public:
    // A vault scan or cache load builds ~100 MB of small task values from several threads;
    // growing the heap in large steps keeps them from contending on every small growth.
    static void applyForBulkLoads();
};

} // namespace Quorrel
