#pragma once
// The indexer's view of a vault: each note's file URL with its root tasks in line order (a
// note without tasks has no entry). What the indexer publishes and the task cache stores.

#include <QHash>
#include <QList>
#include <QUrl>

#include "model/taskitem.h"

namespace Quorrel {

using TasksByFile = QHash<QUrl, QList<TaskItem>>;

} // namespace Quorrel
