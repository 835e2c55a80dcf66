#pragma once
// Fixture for the accessors check: a library file that takes the process's pools itself.

#include "platform/threads/workqueues.h"

inline void saveLater()
{
    GlobalQueues::asyncUtility([] {});
}
