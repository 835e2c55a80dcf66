#include "platform/threads/allocatortuning.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <system_error>
#include <unistd.h>

namespace Quorrel {

namespace {

// Freed, a block of at least 64 KB makes glibc trim the top of the arena it came from down to
// the top pad; under the 128 KB mmap threshold, so that it comes from an arena at all.
constexpr size_t trimProbeSize = 96 * 1024;
constexpr int defaultTrimThreshold = 128 * 1024;

// Heap advised to take huge pages, until releaseFreePages() withdraws it; a thread remembers
// the range it advised last, for the advice's generation.
struct AdvisedRange {
    unsigned generation = 0;
    uintptr_t begin = 0;
    uintptr_t end = 0;
};
std::atomic<unsigned> adviceGeneration = 1;
std::mutex advisedMutex;
std::vector<AdvisedRange> advisedRanges;

// Heap advised for huge pages goes back to small ones: sparse huge pages are kept whole, and
// the kernel's background collapsing would fill the holes a trim made in an advised range.
void withdrawHugePageAdvice()
{
    std::vector<AdvisedRange> ranges;
    {
        std::lock_guard lock(advisedMutex);
        ranges.swap(advisedRanges);
        ++adviceGeneration;
    }
    for (const AdvisedRange &range : ranges)
        madvise(reinterpret_cast<void *>(range.begin), range.end - range.begin, MADV_NOHUGEPAGE);
}

} // namespace

void AllocatorTuning::applyForBulkLoads()
{
    constexpr int topPad = 32 * 1024 * 1024;
    mallopt(M_TOP_PAD, topPad);
    mallopt(M_ARENA_MAX, arenaLimit);
    // Setting the top pad ends glibc's adaptive mmap threshold: every block of 128 KB or more
    // would be mapped afresh and faulted in page by page each time, as the lists a keystroke
    // on a long list builds are. They come from the heap and reuse its pages instead.
    mallopt(M_MMAP_THRESHOLD, mmapThreshold);
    mallopt(M_TRIM_THRESHOLD, trimThreshold);
}

void AllocatorTuning::releaseFreePages()
{
    withdrawHugePageAdvice();
    mallopt(M_TOP_PAD, 0);
    // An arena trims its top only past the threshold: down to glibc's default for the probes.
    mallopt(M_TRIM_THRESHOLD, defaultTrimThreshold);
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
    mallopt(M_TRIM_THRESHOLD, trimThreshold);
}

void AllocatorTuning::adviseHugePages()
{
    // The sanitizer's allocator keeps no glibc chunk header before a block: nothing is advised.
#ifndef QRL_FOREIGN_MALLOC
    // A block too large for the free lists the loads leave comes from the top of this thread's
    // arena, where its heap grows. glibc keeps a chunk's size right before it, with a bit for a
    // block of an arena other than the main one; those arenas' heaps are reserved whole, each
    // on a boundary of its size.
    constexpr size_t probeSize = 64 * 1024;
    constexpr size_t otherArena = 4;
    constexpr uintptr_t heapSize = uintptr_t(64) << 20;
    constexpr uintptr_t hugePageSize = uintptr_t(2) << 20;
    void *probe = std::malloc(probeSize);
    if (!probe)
        return;
    const auto at = reinterpret_cast<uintptr_t>(probe);
    // Outside the block as the compiler knows it, inside the allocator's.
    const size_t header = *reinterpret_cast<const size_t *>(at - sizeof(size_t));
    std::free(probe);
    const unsigned generation = adviceGeneration.load();
    thread_local AdvisedRange advised;
    if (advised.generation == generation && at >= advised.begin && at < advised.end)
        return;
    const uintptr_t page = at & ~(hugePageSize - 1);
    // The main arena grows by moving the break: what lies beyond it is advised when reached.
    const uintptr_t end = (header & otherArena)
        ? (at & ~(heapSize - 1)) + heapSize
        : std::min(reinterpret_cast<uintptr_t>(sbrk(0)) + hugePageSize - 1, page + heapSize)
            & ~(hugePageSize - 1);
    advised = { generation, page, end };
    // From the next whole huge page on: the one the top lies in is in use already, and the
    // main arena's first one may hold the program's own data.
    const uintptr_t begin = page + hugePageSize;
    if (end <= begin)
        return;
    // Fails where the kernel has no huge pages; the heap then grows as before.
    madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
    std::lock_guard lock(advisedMutex);
    advisedRanges.push_back({ generation, begin, end });
#endif
}

} // namespace Quorrel
