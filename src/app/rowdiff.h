#pragma once
// Brings the rows a task list model shows to new ones as the model's own row changes: runs of
// rows removed, inserted, moved and changed, or one reset where a view would lay out too many
// of them one at a time. Main thread.

#include <QList>

#include "app/tasklistrow.h"

namespace Quorrel {

class TaskListModel;

class RowDiff final {
public:
    explicit RowDiff(TaskListModel &model);

    // Row q of the new rows is the old row keptOld[q] unchanged, or when that is negative the
    // next of `built`.
    void apply(const QList<int> &keptOld, QList<TaskListRow> built);
    // Replaces `count` rows from `first` on with `rows`: rows alike in place (told when they
    // differ), then the old ones left removed or the new ones left inserted.
    void replace(qsizetype first, qsizetype count, QList<TaskListRow> rows);

private:
    TaskListModel &m_model;
    // The model's rows.
    QList<TaskListRow> &m_rows;
};

} // namespace Quorrel
