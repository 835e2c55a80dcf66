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

TaskListRow TaskListRow::taskRow(
    const SharedTask &task, int depth, std::optional<QString> sourceLabel)
{
    TaskListRow row;
    row.kind = Kind::task;
    row.task = task;
    row.depth = depth;
    row.sourceLabel = std::move(sourceLabel);
    return row;
}

} // namespace Quorrel
