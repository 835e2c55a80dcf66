#include "platform/threads/allocatortuning.h"

#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

#include <malloc.h>
#include <system_error>

namespace Quorrel {

namespace {

// Freed, a block of at least 64 KB makes glibc trim the top of the arena it came from down to
// the top pad; under the 128 KB mmap threshold, so that it comes from an arena at all.
constexpr size_t trimProbeSize = 96 * 1024;

} // namespace

void AllocatorTuning::applyForBulkLoads()
{
    constexpr int topPad = 32 * 1024 * 1024;
    mallopt(M_TOP_PAD, topPad);
    mallopt(M_ARENA_MAX, arenaLimit);
}

void AllocatorTuning::releaseFreePages()
{
    mallopt(M_TOP_PAD, 0);
    malloc_trim(0);
    // Threads alive together take the arenas in turn, each one its own while there are enough
    // arenas to go round, and a probe freed in each trims that arena's top.
    constexpr int probeCount = 2 * arenaLimit;
    std::latch allAttached(probeCount);
    std::vector<std::thread> probes;
    probes.reserve(probeCount);
    for (int i = 0; i < probeCount; ++i) {
        try {
            probes.emplace_back([&allAttached] {
                // Volatile, so that the pair is not optimised away.
                void *volatile probe = std::malloc(trimProbeSize);
                allAttached.arrive_and_wait();
                std::free(probe);
            });
        } catch (const std::system_error &) {
            // No thread to spare: the probes started go on without the others.
            allAttached.count_down(probeCount - i);
            break;
        }
    }
    for (std::thread &probe : probes)
        probe.join();
}

} // namespace Quorrel
