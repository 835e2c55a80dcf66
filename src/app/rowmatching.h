#pragma once
// Which rows of a list shown before an update each new row shows again: kept ones, the very
// same tasks, then rows alike by their keys; and which of them keep their order. Any thread.

#include <vector>

#include <QList>

#include "app/tasklistrow.h"

namespace Quorrel {

struct RowMatching {
    // Beyond this many runs of rows inserted or removed an update is a reset: a view lays out
    // every row for each, so a filter thinning a long list would cost the square of its length.
    static constexpr int runLimit = 16;

    // For each new row, the old row it shows again, or -1; and its row in `built`, or -1 when
    // it is a kept one.
    QList<int> oldOf;
    QList<int> builtOf;
    // For each old row, whether a new row shows it again.
    std::vector<bool> used;
    // For each new row, whether it stays in place rather than moving.
    std::vector<bool> stays;
    // How many rows shown again move.
    int moving = 0;

    // `keptOld`: for each new row, the old row kept unchanged for it, or -1 when the next row
    // of `built` is its own.
    static RowMatching between(
        const QList<TaskListRow> &old, const QList<int> &keptOld, const QList<TaskListRow> &built);
};

} // namespace Quorrel
