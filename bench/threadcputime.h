#pragma once
// The calling thread's processor time, for benchmarks that tell a thread's own work from
// waiting: on a busy machine it is steadier than wall time.

#include <time.h>

namespace Quorrel::Bench {

inline double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace Quorrel::Bench
