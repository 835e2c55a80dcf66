// What the task list model's tests share: a task made from its text, and the rows a model
// shows written out one a line.
#pragma once

#include <optional>

#include "app/tasklistlayout.h"

namespace Quorrel::Test {

using namespace Qt::StringLiterals;

inline TaskItem task(const QString &text, TaskStatus status = {},
    std::optional<QString> heading = {}, int line = 0,
    const QString &note = u"/v/Project Alpha.md"_s)
{
    TaskItem item;
    item.id = text;
    item.text = text;
    item.status = status;
    item.groupHeading = std::move(heading);
    item.lineIndex = line;
    item.sourceFile = QUrl::fromLocalFile(note);
    return item;
}

// "# Title" for a header, "  " per depth + text (+ " @label") for a task.
inline QStringList describe(const QList<TaskListRow> &rows)
{
    QStringList out;
    for (const TaskListRow &row : rows) {
        if (row.kind == TaskListRow::Kind::header) {
            out.append(u"# "_s + row.title()
                + (row.symbol().isEmpty() ? QString() : u" "_s + row.symbol()));
            continue;
        }
        QString line = QString(row.depth * 2, u' ') + row.task->text;
        if (const std::optional<QString> label = row.sourceLabel())
            line += u" @"_s + *label;
        out.append(line);
    }
    return out;
}

} // namespace Quorrel::Test
