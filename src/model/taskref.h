#pragma once
// The address of one task line in the vault: a note and a zero-based line. Plain value;
// any thread.

#include <QHashFunctions>
#include <QUrl>

namespace Quorrel {

struct TaskRef {
    QUrl fileURL;
    int lineIndex = 0;

    bool operator==(const TaskRef &) const = default;
};

inline size_t qHash(const TaskRef &ref, size_t seed = 0)
{
    return qHashMulti(seed, ref.fileURL, ref.lineIndex);
}

} // namespace Quorrel
