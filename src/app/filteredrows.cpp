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
        if (next < wholeCount && whole.at(next).isSameAs(task))
            appendWhole(wholeFirstRows, next);
        else
            appendOwn(task);
        if (next < wholeCount)
            ++next;
    }
}

void FilteredRows::appendWhole(const QList<int> &wholeFirstRows, qsizetype task)
{
    for (int row = wholeFirstRows.at(task); row < wholeFirstRows.at(task + 1); ++row)
        m_places.append(row);
}

void FilteredRows::appendOwn(const SharedTask &task)
{
    const qsizetype first = m_own.size();
    TaskListLayout::appendWithSubtasks(m_own, task, 0, true);
    for (qsizetype own = first; own < m_own.size(); ++own)
        m_places.append(int(-1 - own));
}

bool FilteredRows::appendPlaces(const QList<SharedTask> &list, const KeptPlaces &kept,
    const QList<quint8> &keptSections, quint8 section, const QList<SharedTask> &sectionTasks,
    const QList<int> &sectionFirstRows, QList<int> &firstRows)
{
    if (sectionFirstRows.size() != sectionTasks.size() + 1)
        return false;
    // Room for a row per task kept: grown a row at a time, a long list's places would be
    // copied over and over.
    m_places.reserve(m_places.size() + kept.places.size() + 1);
    firstRows.reserve(firstRows.size() + kept.places.size() + 1);
    qsizetype next = 0;
    qsizetype copy = 0;
    for (qsizetype i = 0; i < kept.places.size(); ++i) {
        const bool copied = copy < kept.copiedAt.size() && kept.copiedAt.at(copy) == i;
        const SharedTask *copyTask = copied ? &kept.copies.at(copy++) : nullptr;
        if (section != 0 && !(keptSections.at(i) & section))
            continue;
        // Only the places of the section's tasks are passed over, never the tasks read.
        const TaskItem *origin = &*list.at(kept.places.at(i));
        while (next < sectionTasks.size() && &*sectionTasks.at(next) != origin)
            ++next;
        if (next == sectionTasks.size())
            return false;
        firstRows.append(int(m_places.size()));
        if (copyTask)
            appendOwn(*copyTask);
        else
            appendWhole(sectionFirstRows, next);
        ++next;
    }
    return true;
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
