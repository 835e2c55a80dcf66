#include "app/tasklistmodel.h"

#include <algorithm>

#include <QHash>

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const TaskItem &itemOf(const TaskItem &task)
{
    return task;
}
const TaskItem &itemOf(const SharedTask &task)
{
    return *task;
}

void appendWithSubtasks(QList<TaskListRow> &rows, const SharedTask &task, int depth,
    const std::optional<QString> &label)
{
    rows.append(TaskListRow::taskRow(task, depth, label));
    for (qsizetype i = 0; i < task->subtasks.size(); ++i)
        appendWithSubtasks(rows, task.subtask(i), depth + 1, std::nullopt);
}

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
    // Many tasks share a note: its name is worked out once. The tasks of a note share one
    // URL, so its data is the key: hashing tens of thousands of URLs costs more than the rows.
    // A note reached through two URL copies merely has its name worked out twice.
    QHash<const void *, QString> labels;
    for (const SharedTask &task : tasks) {
        QUrl url = task->sourceFile;
        const void *key = url.data_ptr();
        auto label = labels.find(key);
        if (label == labels.end())
            label = labels.insert(key, TaskListModel::sourceLabel(url));
        appendWithSubtasks(rows, task, 0, *label);
    }
}

template <typename Task>
QList<std::pair<std::optional<QString>, QList<Task>>> groupedByHeading(const QList<Task> &tasks)
{
    QList<std::pair<std::optional<QString>, QList<Task>>> result;
    QHash<QString, qsizetype> headed;
    qsizetype unheaded = -1;
    for (const Task &task : tasks) {
        const std::optional<QString> &heading = itemOf(task).groupHeading;
        qsizetype found = heading ? headed.value(*heading, -1) : unheaded;
        if (found < 0) {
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
    std::stable_sort(tasks.begin(), tasks.end(), [](const Task &a, const Task &b) {
        return !itemOf(a).status.isFinished() && itemOf(b).status.isFinished();
    });
    return tasks;
}

// The same row of two publications: the same header, or the task at the same place and depth
// (a task whose line moved is still itself when its text is the same).
bool sameRow(const TaskListRow &a, const TaskListRow &b)
{
    if (a.kind != b.kind)
        return false;
    if (a.kind == TaskListRow::Kind::header)
        return a.title == b.title;
    if (a.task.isSameAs(b.task))
        return a.depth == b.depth;
    return a.depth == b.depth && a.task->sourceFile == b.task->sourceFile
        && (a.task->lineIndex == b.task->lineIndex || a.task->text == b.task->text);
}

bool sameSections(const QList<TaskListRow> &a, const QList<TaskListRow> &b)
{
    QStringList titlesA;
    QStringList titlesB;
    for (const TaskListRow &row : a)
        if (row.kind == TaskListRow::Kind::header)
            titlesA.append(row.title);
    for (const TaskListRow &row : b)
        if (row.kind == TaskListRow::Kind::header)
            titlesB.append(row.title);
    return titlesA == titlesB;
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
        return r.kind == TaskListRow::Kind::header ? r.title : r.task->text;
    case KindRole:
        return int(r.kind);
    case TaskRole:
        return r.kind == TaskListRow::Kind::task ? QVariant::fromValue(*r.task) : QVariant();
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
    const qsizetype before = m_rows.size();
    const qsizetype after = rows.size();
    if (before == 0 || after == 0 || !sameSections(m_rows, rows)) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    // The rows kept at both ends; what lies between them was removed or inserted.
    const qsizetype common = std::min(before, after);
    qsizetype head = 0;
    while (head < common && sameRow(m_rows.at(head), rows.at(head)))
        ++head;
    qsizetype tail = 0;
    while (tail < common - head && sameRow(m_rows.at(before - 1 - tail), rows.at(after - 1 - tail)))
        ++tail;
    // Kept rows whose task changed, by their new index (rows compare shared tasks by identity
    // first, so unchanged notes cost a pointer comparison).
    QList<int> changed;
    for (qsizetype i = 0; i < head; ++i)
        if (!(m_rows.at(i) == rows.at(i)))
            changed.append(int(i));
    for (qsizetype i = 0; i < tail; ++i)
        if (!(m_rows.at(before - 1 - i) == rows.at(after - 1 - i)))
            changed.append(int(after - 1 - i));

    if (before - tail > head) {
        beginRemoveRows({}, int(head), int(before - tail - 1));
        m_rows.remove(head, before - tail - head);
        endRemoveRows();
    }
    if (after - tail > head) {
        beginInsertRows({}, int(head), int(after - tail - 1));
        if (changed.isEmpty()) {
            m_rows = rows;
        } else {
            // Kept rows take their new content only after, with their change signals.
            QList<TaskListRow> staged;
            staged.reserve(after);
            staged.append(m_rows.cbegin(), m_rows.cbegin() + head);
            staged.append(rows.cbegin() + head, rows.cbegin() + (after - tail));
            staged.append(m_rows.cbegin() + head, m_rows.cend());
            m_rows = std::move(staged);
        }
        endInsertRows();
    }
    m_rows = std::move(rows);
    for (const int row : std::as_const(changed))
        Q_EMIT dataChanged(index(row), index(row));
}

int TaskListModel::rowOf(const TaskRef &ref) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const TaskListRow &r = m_rows.at(i);
        if (r.kind == TaskListRow::Kind::task && r.task->lineIndex == ref.lineIndex
            && r.task->sourceFile == ref.fileURL)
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
        if (r.kind == TaskListRow::Kind::task && r.task->text == task.text)
            return int(i);
    }
    return -1;
}

QList<TaskListRow> TaskListModel::rowsFor(const TaskList &list, const QList<SharedTask> &tasks,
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
            appendLabelled(rows, sharedTasks(overdue));
        }
        if (!dueToday.isEmpty()) {
            rows.append(
                TaskListRow::header(u"Today"_s, u"sun.max.fill"_s, TaskListRow::Tint::orange));
            appendLabelled(rows, sharedTasks(dueToday));
        }
        break;
    case TaskList::inbox:
    case TaskList::completed:
        appendLabelled(rows, tasks);
        break;
    case TaskList::file:
        rows.reserve(flattenedSize(tasks) + tasks.size());
        for (const auto &[heading, grouped] : groupedByHeading(tasks)) {
            if (heading)
                rows.append(TaskListRow::header(*heading));
            for (const SharedTask &task : inDisplayOrder(grouped))
                appendWithSubtasks(rows, task, 0, std::nullopt);
        }
        break;
    }
    return rows;
}

QList<TaskListRow> TaskListModel::rowsFor(const TaskList &list, const QList<TaskItem> &tasks,
    const QList<TaskItem> &overdue, const QList<TaskItem> &dueToday)
{
    return rowsFor(list, sharedTasks(tasks), overdue, dueToday);
}

QList<TaskListModel::HeadingGroup> TaskListModel::groups(const QList<TaskItem> &tasks)
{
    QList<HeadingGroup> result;
    for (auto &[heading, grouped] : groupedByHeading(tasks))
        result.append({ heading, grouped });
    return result;
}

QList<TaskItem> TaskListModel::sortedForDisplay(const QList<TaskItem> &tasks)
{
    return inDisplayOrder(tasks);
}

TaskListModel::Counts TaskListModel::counts(const QList<TaskItem> &tasks)
{
    Counts counts;
    for (const TaskItem &task : tasks)
        count(task, counts);
    return counts;
}

TaskListModel::Counts TaskListModel::counts(const QList<SharedTask> &tasks)
{
    Counts counts;
    for (const SharedTask &task : tasks)
        count(*task, counts);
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
