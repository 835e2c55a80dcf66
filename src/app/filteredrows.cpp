#include "app/filteredrows.h"

#include "app/tasklistlayout.h"

namespace Quorrel {

void FilteredRows::appendHeader(const TaskListRow &header, int wholeRow)
{
    if (wholeRow >= 0) {
        m_places.append(wholeRow);
        return;
    }
    m_places.append(int(-1 - m_own.size()));
    m_own.append(header);
}

void FilteredRows::appendTasks(const QList<SharedTask> &tasks,
    const QList<const TaskItem *> &origins, const QList<SharedTask> &whole,
    const QList<int> &wholeFirstRows, QList<int> &firstRows)
{
    // Rows and tasks of the whole list that do not agree (never so when laid out together)
    // are not shared: each task then has rows of its own.
    const qsizetype wholeCount
        = wholeFirstRows.size() == whole.size() + 1 ? whole.size() : qsizetype(0);
    m_places.reserve(m_places.size() + tasks.size());
    firstRows.reserve(firstRows.size() + tasks.size() + 1);
    qsizetype next = 0;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const SharedTask &task = tasks.at(i);
        firstRows.append(int(m_places.size()));
        // Only the places of the tasks left out between are passed over, never the tasks
        // themselves read: they lie all over the heap.
        while (next < wholeCount && &*whole.at(next) != origins.at(i))
            ++next;
        if (next < wholeCount && whole.at(next).isSameAs(task)) {
            for (int row = wholeFirstRows.at(next); row < wholeFirstRows.at(next + 1); ++row)
                m_places.append(row);
            ++next;
            continue;
        }
        if (next < wholeCount)
            ++next;
        const qsizetype first = m_own.size();
        TaskListLayout::appendWithSubtasks(m_own, task, 0, true);
        for (qsizetype own = first; own < m_own.size(); ++own)
            m_places.append(int(-1 - own));
    }
}

QList<TaskListRow> FilteredRows::rows(const QList<TaskListRow> &wholeRows) const
{
    QList<TaskListRow> rows;
    rows.reserve(m_places.size());
    for (qsizetype row = 0; row < m_places.size(); ++row)
        rows.append(at(wholeRows, row));
    return rows;
}

} // namespace Quorrel
