#include "app/tasklistrow.h"

namespace Quorrel {

TaskListRow TaskListRow::header(const QString &title, const QString &symbol, Tint tint)
{
    TaskListRow row;
    row.kind = Kind::header;
    row.title = title;
    row.symbol = symbol;
    row.tint = tint;
    return row;
}

TaskListRow TaskListRow::taskRow(const SharedTask &task, int depth, bool labelled)
{
    TaskListRow row;
    row.kind = Kind::task;
    row.task = task;
    row.depth = depth;
    row.labelled = labelled;
    return row;
}

std::optional<QString> TaskListRow::sourceLabel() const
{
    if (kind != Kind::task || !labelled)
        return std::nullopt;
    return labelOf(task->sourceFile);
}

QString TaskListRow::labelOf(const QUrl &note)
{
    const QString path = note.path();
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

} // namespace Quorrel
