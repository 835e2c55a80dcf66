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
    // Made whole at once: a row made empty first would count a placeholder task in and out.
    return TaskListRow { .kind = Kind::task,
        .tint = Tint::none,
        .labelled = labelled,
        .depth = depth,
        .title = {},
        .symbol = {},
        .task = task };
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
