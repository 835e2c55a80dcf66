#include "app/tasklistmodel.h"

#include <algorithm>

#include <QHash>

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

void appendWithSubtasks(
    QList<TaskListRow> &rows, const TaskItem &task, int depth, const std::optional<QString> &label)
{
    rows.append(TaskListRow::taskRow(task, depth, label));
    for (const TaskItem &subtask : task.subtasks)
        appendWithSubtasks(rows, subtask, depth + 1, std::nullopt);
}

qsizetype flattenedSize(const QList<TaskItem> &tasks)
{
    qsizetype size = tasks.size();
    for (const TaskItem &task : tasks)
        size += flattenedSize(task.subtasks);
    return size;
}

void appendLabelled(QList<TaskListRow> &rows, const QList<TaskItem> &tasks)
{
    // Rows are large: growing the list would copy every row built so far.
    rows.reserve(rows.size() + flattenedSize(tasks) + 1);
    // Many tasks share a note: its name is worked out once.
    QHash<QUrl, QString> labels;
    for (const TaskItem &task : tasks) {
        auto label = labels.find(task.sourceFile);
        if (label == labels.end())
            label = labels.insert(task.sourceFile, TaskListModel::sourceLabel(task.sourceFile));
        appendWithSubtasks(rows, task, 0, *label);
    }
}

void count(const TaskItem &task, TaskListModel::Counts &counts)
{
    ++(task.status.isFinished() ? counts.done : counts.open);
    for (const TaskItem &subtask : task.subtasks)
        count(subtask, counts);
}

} // namespace

TaskListModel::TaskListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int TaskListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TaskListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TaskListRow &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return r.kind == TaskListRow::Kind::header ? r.title : r.task.text;
    case KindRole:
        return int(r.kind);
    case TaskRole:
        return r.kind == TaskListRow::Kind::task ? QVariant::fromValue(r.task) : QVariant();
    case DepthRole:
        return r.depth;
    case SourceLabelRole:
        return r.sourceLabel ? QVariant(*r.sourceLabel) : QVariant();
    case SymbolRole:
        return r.symbol;
    default:
        return {};
    }
}

Qt::ItemFlags TaskListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Selection lives in the application state, not in the view.
    if (m_rows.at(index.row()).kind == TaskListRow::Kind::header)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

void TaskListModel::setRows(QList<TaskListRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int TaskListModel::rowOf(const TaskRef &ref) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const TaskListRow &r = m_rows.at(i);
        if (r.kind == TaskListRow::Kind::task && r.task.lineIndex == ref.lineIndex
            && r.task.sourceFile == ref.fileURL)
            return int(i);
    }
    return -1;
}

int TaskListModel::matchingRow(const TaskItem &task) const
{
    const int byPlace = rowOf({ task.sourceFile, task.lineIndex });
    if (byPlace >= 0)
        return byPlace;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const TaskListRow &r = m_rows.at(i);
        if (r.kind == TaskListRow::Kind::task && r.task.text == task.text)
            return int(i);
    }
    return -1;
}

QList<TaskListRow> TaskListModel::rowsFor(const TaskList &list, const QList<TaskItem> &tasks,
    const QList<TaskItem> &overdue, const QList<TaskItem> &dueToday)
{
    QList<TaskListRow> rows;
    if (tasks.isEmpty())
        return rows;
    switch (list.kind()) {
    case TaskList::today:
        if (!overdue.isEmpty()) {
            rows.append(TaskListRow::header(
                u"Overdue"_s, u"exclamationmark.circle.fill"_s, TaskListRow::Tint::red));
            appendLabelled(rows, overdue);
        }
        if (!dueToday.isEmpty()) {
            rows.append(
                TaskListRow::header(u"Today"_s, u"sun.max.fill"_s, TaskListRow::Tint::orange));
            appendLabelled(rows, dueToday);
        }
        break;
    case TaskList::inbox:
    case TaskList::completed:
        appendLabelled(rows, tasks);
        break;
    case TaskList::file:
        rows.reserve(flattenedSize(tasks) + tasks.size());
        for (const HeadingGroup &group : groups(tasks)) {
            if (group.heading)
                rows.append(TaskListRow::header(*group.heading));
            for (const TaskItem &task : sortedForDisplay(group.tasks))
                appendWithSubtasks(rows, task, 0, std::nullopt);
        }
        break;
    }
    return rows;
}

QList<TaskListModel::HeadingGroup> TaskListModel::groups(const QList<TaskItem> &tasks)
{
    QList<HeadingGroup> result;
    QHash<QString, qsizetype> headed;
    qsizetype unheaded = -1;
    for (const TaskItem &task : tasks) {
        qsizetype *slot = nullptr;
        qsizetype found = -1;
        if (task.groupHeading) {
            found = headed.value(*task.groupHeading, -1);
        } else {
            found = unheaded;
            slot = &unheaded;
        }
        if (found < 0) {
            found = result.size();
            result.append({ task.groupHeading, {} });
            if (slot)
                *slot = found;
            else
                headed.insert(*task.groupHeading, found);
        }
        result[found].tasks.append(task);
    }
    return result;
}

QList<TaskItem> TaskListModel::sortedForDisplay(const QList<TaskItem> &tasks)
{
    QList<TaskItem> sorted = tasks;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TaskItem &a, const TaskItem &b) {
        return !a.status.isFinished() && b.status.isFinished();
    });
    return sorted;
}

TaskListModel::Counts TaskListModel::counts(const QList<TaskItem> &tasks)
{
    Counts counts;
    for (const TaskItem &task : tasks)
        count(task, counts);
    return counts;
}

QString TaskListModel::sourceLabel(const QUrl &note)
{
    const QString path = note.path();
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

} // namespace Quorrel
