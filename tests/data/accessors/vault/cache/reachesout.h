#pragma once
// Fixture for the accessors check: a library file that takes the process's pools itself.

#include "platform/threads/globalqueues.h"

inline void saveLater()
{
    GlobalQueues::asyncUtility([] {});
}
