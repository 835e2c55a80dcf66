/*
 * Turns a list's tasks into the flat rows of a view, each task followed by its subtasks one level
 * deeper. Today is built from its two sections, Inbox and Completed keep the order given, and a
 * note's tasks are grouped by heading and then sorted within each group. Nothing is kept between
 * calls.
 */
#include "app/tasklistlayout.h"

#include <algorithm>

#include <QHash>

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// These two overloads let the templates below read tasks held by value and shared tasks alike.
const TaskItem &itemOf(const TaskItem &task)
{
    return task;
}
const TaskItem &itemOf(const SharedTask &task)
{
    return *task;
}

// Counts the tasks at every level, which is the number of their rows: two tasks, one with three
// subtasks, give 5.
qsizetype flattenedSize(const QList<TaskItem> &tasks)
{
    qsizetype size = tasks.size();
    for (const TaskItem &task : tasks)
        size += flattenedSize(task.subtasks);
    return size;
}

qsizetype flattenedSize(const QList<SharedTask> &tasks)
{
    qsizetype size = tasks.size();
    for (const SharedTask &task : tasks)
        size += flattenedSize(task->subtasks);
    return size;
}

void appendLabelled(QList<TaskListRow> &rows, const QList<SharedTask> &tasks)
{
    // Rows are large: growing the list would copy every row built so far.
    rows.reserve(rows.size() + flattenedSize(tasks) + 1);
    for (const SharedTask &task : tasks)
        TaskListLayout::appendWithSubtasks(rows, task, 0, true);
}

template <typename Task>
QList<std::pair<std::optional<QString>, QList<Task>>> groupedByHeading(const QList<Task> &tasks)
{
    QList<std::pair<std::optional<QString>, QList<Task>>> result;
    QHash<QString, qsizetype> headed;
    // The place of the group without a heading, -1 until there is one. Kept outside the hash, so a
    // heading with an empty text stays a group of its own.
    qsizetype unheaded = -1;
    for (const Task &task : tasks) {
        const auto &heading = itemOf(task).groupHeading;
        qsizetype found = heading ? headed.value(*heading, -1) : unheaded;
        if (found < 0) {
            // Taken before the append, the size is the new group's place. Headings A, none, A give
            // two groups: A with the first and third task, then the one without a heading.
            found = result.size();
            result.append({ heading, {} });
            if (heading)
                headed.insert(*heading, found);
            else
                unheaded = found;
        }
        result[found].second.append(task);
    }
    return result;
}

template <typename Task> QList<Task> inDisplayOrder(QList<Task> tasks)
{
    // Two tasks both finished or both unfinished compare as equal, so the stable sort keeps their
    // order: done a, open b, done c, open d becomes b, d, a, c.
    std::stable_sort(tasks.begin(), tasks.end(), [](const Task &a, const Task &b) {
        return !itemOf(a).status.isFinished() && itemOf(b).status.isFinished();
    });
    return tasks;
}

void count(const TaskItem &task, TaskListLayout::Counts &counts)
{
    // Subtasks count by their own status, whatever their parent's: a finished task with two open
    // subtasks adds 1 done and 2 open.
    ++(task.status.isFinished() ? counts.done : counts.open);
    for (const TaskItem &subtask : task.subtasks)
        count(subtask, counts);
}

} // namespace

void TaskListLayout::appendWithSubtasks(
    QList<TaskListRow> &rows, const SharedTask &task, int depth, bool labelled)
{
    rows.append(TaskListRow::taskRow(task, depth, labelled));
    // Depth first: a subtask's own subtasks come before its next sibling.
    for (qsizetype i = 0; i < task->subtasks.size(); ++i)
        appendWithSubtasks(rows, task.subtask(i), depth + 1, false);
}

TaskListRow TaskListLayout::overdueHeader()
{
    return TaskListRow::header(
        u"Overdue"_s, u"exclamationmark.circle.fill"_s, TaskListRow::Tint::red);
}

TaskListRow TaskListLayout::dueTodayHeader()
{
    return TaskListRow::header(u"Today"_s, u"sun.max.fill"_s, TaskListRow::Tint::orange);
}

QList<TaskListRow> TaskListLayout::rowsFor(const TaskList &list, const QList<SharedTask> &tasks,
    const QList<SharedTask> &overdue, const QList<SharedTask> &dueToday)
{
    QList<TaskListRow> rows;
    // This holds for Today too: without `tasks`, its sections are not looked at.
    if (tasks.isEmpty())
        return rows;
    switch (list.kind()) {
    case TaskList::today:
    case TaskList::inbox:
    case TaskList::completed: {
        // Today's rows come from the two sections alone; a task in both gets rows under each
        // header.
        if (list.kind() == TaskList::today) {
            if (!overdue.isEmpty()) {
                rows.append(overdueHeader());
                appendLabelled(rows, overdue);
            }
            if (!dueToday.isEmpty()) {
                rows.append(dueTodayHeader());
                appendLabelled(rows, dueToday);
            }
        } else {
            appendLabelled(rows, tasks);
        }
        break;
    }
    case TaskList::file:
        // Room for the worst case, a header for every top-level task: three tasks with two
        // subtasks in all reserve 5 + 3 rows.
        rows.reserve(flattenedSize(tasks) + tasks.size());
        for (const auto &[heading, grouped] : groupedByHeading(tasks)) {
            if (heading)
                rows.append(TaskListRow::header(*heading));
            // Sorted inside its group, a finished task stays under its heading; subtasks keep
            // their order below their task.
            for (const SharedTask &task : inDisplayOrder(grouped))
                appendWithSubtasks(rows, task, 0, false);
        }
        break;
    }
    return rows;
}

QList<TaskListRow> TaskListLayout::rowsFor(const TaskList &list, const QList<TaskItem> &tasks,
    const QList<TaskItem> &overdue, const QList<TaskItem> &dueToday)
{
    return rowsFor(list, sharedTasks(tasks), sharedTasks(overdue), sharedTasks(dueToday));
}

QList<TaskListLayout::HeadingGroup> TaskListLayout::groups(const QList<TaskItem> &tasks)
{
    QList<HeadingGroup> result;
    for (auto &[heading, grouped] : groupedByHeading(tasks))
        result.append({ heading, grouped });
    return result;
}

QList<TaskItem> TaskListLayout::sortedForDisplay(const QList<TaskItem> &tasks)
{
    return inDisplayOrder(tasks);
}

TaskListLayout::Counts TaskListLayout::counts(const QList<TaskItem> &tasks)
{
    Counts counts;
    for (const TaskItem &task : tasks)
        count(task, counts);
    return counts;
}

TaskListLayout::Counts TaskListLayout::counts(const QList<SharedTask> &tasks)
{
    Counts counts;
    for (const SharedTask &task : tasks)
        count(*task, counts);
    return counts;
}

} // namespace Quorrel
