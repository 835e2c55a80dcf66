#pragma once
// Process-wide allocator settings, applied once at start-up before any thread exists, and the
// release of what the allocator keeps after bulk work; any thread.

// The sanitizer's allocator replaces glibc's, whose chunk headers and settings this relies on.
#if defined(__SANITIZE_ADDRESS__)
#define QRL_FOREIGN_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QRL_FOREIGN_MALLOC 1
#endif
#endif

namespace Quorrel {

class AllocatorTuning final {
public:
#ifdef QRL_FOREIGN_MALLOC
    static constexpr bool glibcMalloc = false;
#else
    static constexpr bool glibcMalloc = true;
#endif
    // Grows the heap in 32 MB steps. Measured with scanbench's scan of 150,000 tasks, 18
    // interleaved runs with and without: the first scan, which builds its tasks from several
    // pool threads at once, took less wall time with it in 15 (median ~15% less) at equal CPU
    // time, page faults, heap growth calls and peak memory; the cache load showed no
    // difference, so the scan alone is why it is here.
    //
    // Holds the heap to `arenaLimit` arenas instead of one per pool thread (glibc's default
    // is eight per core): the tasks a scan builds on many threads, spread over that many
    // arenas, left some 25 MB of part-used pages behind at 100,000 tasks that no trim gives
    // back (a sixth of the program's memory once settled). Two arenas made the whole program's
    // first scan of 20,000 notes half as slow again (its pool threads queued on the arena
    // locks: first rows 530 → 780 ms, against 560 ms with four), while four keep most of the
    // saving (190 → 179 MB settled).
    static void applyForBulkLoads();
    static constexpr int arenaLimit = 4;
    // Blocks under this come from the heap (glibc's largest), and a heap's free top is kept up
    // to the trim threshold between trims, so that a large list built again reuses its pages.
    // At 100,000 notes, one run each: cold first rows 1591 -> 1257 ms, Today -> Inbox 70 ->
    // 41 ms, steady memory unchanged, the cold start's peak 625 -> 748 MB.
    static constexpr int mmapThreshold = 32 * 1024 * 1024;
    static constexpr int trimThreshold = 8 * 1024 * 1024;
    // Hands every arena's free pages back to the system, its top included, and ends the bulk
    // loads' top pad and huge-page advice. malloc_trim() gives back the main arena's top but
    // never another arena's: glibc trims that only when a large block is freed in it, down to
    // the top pad, so the pool threads' arenas kept up to 32 MB each of what the start's scan
    // freed (at 20,000 notes some 11 MB resident, over a tenth of the data). Walks the whole
    // heap under each arena's lock and starts a few short threads: call it off the main thread,
    // once bulk work is done (see HeapTrimmer).
    static void releaseFreePages();

    // Asks the kernel to back the heap this thread allocates in with huge pages from its top
    // on, up to the end of that heap (of the break, for the main arena), until
    // releaseFreePages() withdraws the advice: a bulk load then takes one page fault per 2 MB
    // instead of one per 4 KB. Faults cost most of a warm start's cache load: at 20,000 notes
    // 16,400 of them, about half its processor time on a virtual machine. Call it now and then
    // as the load grows the heap; cheap while the top lies in the range this thread advised
    // last. Relies on glibc's malloc, as the rest of this class does.
    static void adviseHugePages();
};

} // namespace Quorrel
