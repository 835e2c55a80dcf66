#pragma once
// The rows of a filtered smart list told by their places among the rows of the whole list, set
// aside while the filter shows part of it. A search keeping most of a long list shares those
// rows rather than copying each (a count on its note's list, somewhere on the heap); only a task
// kept with some of its subtasks left out has rows of its own. Main thread.

#include <QList>

#include "app/keptplaces.h"
#include "app/tasklistrow.h"
#include "model/sharedtask.h"

namespace Quorrel {

class FilteredRows final {
public:
    // Appends a section's header: the whole list's row at `wholeRow`, or when that is
    // negative a row of its own.
    void appendHeader(const TaskListRow &header, int wholeRow);
    // Appends the rows of `tasks`, what a filter kept of `whole` in the same order, and the
    // first row of each to `firstRows`; `origins`: the task of `whole` each was made from. A
    // task of `whole` itself shows its rows there, from `wholeFirstRows` (the first row of
    // each of its tasks, and the row after the last); a filtered copy shows rows of its own.
    void appendTasks(const QList<SharedTask> &tasks, const QList<const TaskItem *> &origins,
        const QList<SharedTask> &whole, const QList<int> &wholeFirstRows, QList<int> &firstRows);

    // Appends the rows of the tasks `kept` tells by place in `list` that lie in a section of
    // it: those whose `keptSections` hold `section` (every one when it is 0). The section's
    // tasks are `sectionTasks`, their first rows among the whole list's `sectionFirstRows`
    // (and the row after the last). False, with rows half appended, when a task kept is not
    // among them in order.
    bool appendPlaces(const QList<SharedTask> &list, const KeptPlaces &kept,
        const QList<quint8> &keptSections, quint8 section, const QList<SharedTask> &sectionTasks,
        const QList<int> &sectionFirstRows, QList<int> &firstRows);

    qsizetype size() const { return m_places.size(); }
    // The row at `row`, the whole list's rows being `wholeRows`.
    const TaskListRow &at(const QList<TaskListRow> &wholeRows, qsizetype row) const
    {
        const int place = m_places.at(row);
        return place >= 0 ? wholeRows.at(place) : m_own.at(-1 - place);
    }
    // Every row, each copied.
    QList<TaskListRow> rows(const QList<TaskListRow> &wholeRows) const;
    // How many rows are its own rather than the whole list's.
    qsizetype ownCount() const { return m_own.size(); }

private:
    // Appends the rows of the whole list's task whose rows start at wholeFirstRows[task].
    void appendWhole(const QList<int> &wholeFirstRows, qsizetype task);
    // Appends rows of its own for `task`.
    void appendOwn(const SharedTask &task);

    // Of each row: its place among the whole list's rows, or -1 less its place in m_own.
    QList<int> m_places;
    QList<TaskListRow> m_own;
};

} // namespace Quorrel
