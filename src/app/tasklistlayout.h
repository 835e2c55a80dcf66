#pragma once
// How a list's tasks are laid out as rows: Today's sections, Inbox and Completed with their
// notes' names, a note's heading groups in display order; also the counts. Any thread.

#include <optional>

#include <QList>
#include <QString>

#include "app/tasklistrow.h"
#include "model/sharedtask.h"
#include "model/taskitem.h"
#include "model/tasklist.h"

namespace Quorrel {

class TaskListLayout final {
public:
    TaskListLayout() = delete;

    // The tasks of one heading of a note, in file order.
    struct HeadingGroup {
        std::optional<QString> heading;
        QList<TaskItem> tasks;
        friend bool operator==(const HeadingGroup &, const HeadingGroup &) = default;
    };
    struct Counts {
        int open = 0;
        int done = 0;
        friend bool operator==(const Counts &, const Counts &) = default;
    };

    // Today: the overdue and the due-today sections (a task may be in both); Inbox and
    // Completed: every task with its note's name; a note: its heading groups in display order.
    static QList<TaskListRow> rowsFor(const TaskList &list, const QList<SharedTask> &tasks,
        const QList<SharedTask> &overdue, const QList<SharedTask> &dueToday);
    static QList<TaskListRow> rowsFor(const TaskList &list, const QList<TaskItem> &tasks,
        const QList<TaskItem> &overdue, const QList<TaskItem> &dueToday);
    // The headers of Today's two sections.
    static TaskListRow overdueHeader();
    static TaskListRow dueTodayHeader();
    // The task's row, then its subtasks', each one level deeper; only the task's own row
    // `labelled` with its note's name.
    static void appendWithSubtasks(
        QList<TaskListRow> &rows, const SharedTask &task, int depth, bool labelled);
    // One group per distinct heading (no heading counts as one), where it first occurs.
    static QList<HeadingGroup> groups(const QList<TaskItem> &tasks);
    // File order with the finished tasks moved to the end, stable.
    static QList<TaskItem> sortedForDisplay(const QList<TaskItem> &tasks);
    // Unfinished and finished tasks, subtasks at every level included.
    static Counts counts(const QList<TaskItem> &tasks);
    static Counts counts(const QList<SharedTask> &tasks);
};

} // namespace Quorrel
