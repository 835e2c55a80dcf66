/*
 * Hands out one process-wide clock, built thread-safely on first use.
 */
#include "model/systemclock.h"

namespace Quorrel {

SystemClock &SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

} // namespace Quorrel
