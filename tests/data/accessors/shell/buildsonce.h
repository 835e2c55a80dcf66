#pragma once
// Fixture for the accessors check: the shell may make the process's one instance.

inline HeapTrimmer &trimmer()
{
    return HeapTrimmer::shared();
}
