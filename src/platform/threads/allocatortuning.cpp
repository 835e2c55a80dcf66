#include "platform/threads/allocatortuning.h"

#include <malloc.h>

namespace Quorrel {

void AllocatorTuning::applyForBulkLoads()
{
    constexpr int topPad = 32 * 1024 * 1024;
    mallopt(M_TOP_PAD, topPad);
    mallopt(M_ARENA_MAX, arenaLimit);
}

void AllocatorTuning::releaseFreePages()
{
    malloc_trim(0);
}

} // namespace Quorrel
