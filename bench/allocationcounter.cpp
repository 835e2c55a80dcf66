#include "allocationcounter.h"

#include <atomic>
#include <cstddef>

#include <malloc.h>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);
}

namespace {

std::atomic<bool> counting { false };
std::atomic<std::uint64_t> allocations { 0 };

void countOne()
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// The executable's definitions take precedence over the C library's for every library of the
// process, Qt included; the C library's own functions do the work, so free() needs no twin.
extern "C" void *malloc(size_t size)
{
    countOne();
    return __libc_malloc(size);
}

extern "C" void *calloc(size_t count, size_t size)
{
    countOne();
    return __libc_calloc(count, size);
}

extern "C" void *realloc(void *pointer, size_t size)
{
    if (!pointer)
        countOne();
    return __libc_realloc(pointer, size);
}

namespace Quorrel::Bench {

void AllocationCounter::start()
{
    allocations.store(0);
    counting.store(true);
}

void AllocationCounter::stop()
{
    counting.store(false);
}

std::uint64_t AllocationCounter::count()
{
    return allocations.load();
}

std::uint64_t AllocationCounter::bytesInUse()
{
    return mallinfo2().uordblks;
}

} // namespace Quorrel::Bench
