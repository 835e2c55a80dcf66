#pragma once
// Finds the line of a note that still holds a task the views read earlier: at the task's
// index, or, when another program moved it, wherever the same whole line stands alone. Pure
// apart from reading the record of this process's own note texts; any thread.

#include <QString>
#include <QStringView>

#include "model/taskitem.h"

namespace Quorrel {

class OwnNoteTexts;

class TaskLineLocator final {
public:
    TaskLineLocator() = delete;

    // True when `line` is the task's line (its text and metadata as read; the status may
    // differ).
    static bool holds(QStringView line, const TaskItem &task);

    // The index of the task's line in `text`. When the line at the task's index no longer
    // holds it and `text` is not one of `ownTexts`, the one line equal to the task's whole
    // line (indent, status and text) is taken. Throws TaskWriter::WriteError (lineNotFound)
    // when there is none, or more than one.
    static int locate(const QString &text, const TaskItem &task, const OwnNoteTexts &ownTexts);

private:
    static bool isWholeLine(QStringView line, const TaskItem &task);
};

} // namespace Quorrel
