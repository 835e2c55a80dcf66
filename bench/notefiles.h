#pragma once
// The Markdown notes of a vault folder as benchmarks read them, outside hidden folders and in a
// fixed order so runs over the same vault do the same work.

#include <QString>
#include <QStringList>

namespace Quorrel::Bench {

// Paths of every ".md" file under `root`, sorted.
QStringList notePaths(const QString &root);

} // namespace Quorrel::Bench
