#pragma once
// A task of a published note read in place: it keeps its note's task list alive rather than
// copying the task, and only that list, so a task of a note no publication changed stays the
// very same one from one publication to the next. Immutable value; any thread.

#include <QList>

#include "model/taskitem.h"

namespace Quorrel {

class SharedTask {
public:
    // An empty task of no list (a header row's placeholder).
    SharedTask();
    // The root task at `index` of a note's task list.
    SharedTask(const QList<TaskItem> &note, qsizetype index);
    // A task of no published list (a filtered copy, a test's task).
    explicit SharedTask(const TaskItem &task);

    // The subtask at `index` of this task, sharing the same list.
    SharedTask subtask(qsizetype index) const;

    const TaskItem &operator*() const { return *m_item; }
    const TaskItem *operator->() const { return m_item; }
    const TaskItem &item() const { return *m_item; }
    // Fetches the task and its note list's header (which a copy counts on) into the cache
    // ahead of reading or copying it: a long list's tasks lie all over the heap.
    void prefetch() const
    {
        __builtin_prefetch(m_item);
        // The header lies right before the list's first task.
        __builtin_prefetch(reinterpret_cast<const char *>(m_owner.constData()) - 1, 1);
    }

    // The very same task of the same publication (not merely an equal one).
    bool isSameAs(const SharedTask &other) const { return m_item == other.m_item; }

    // Equal tasks, wherever they are kept.
    friend bool operator==(const SharedTask &a, const SharedTask &b)
    {
        return a.m_item == b.m_item || *a.m_item == *b.m_item;
    }

private:
    SharedTask(const QList<TaskItem> &owner, const TaskItem *item);

    // What keeps m_item alive: its note's list. Never modified: a detach would leave m_item
    // pointing into the other copy.
    QList<TaskItem> m_owner;
    const TaskItem *m_item;
};

// The tasks themselves, copied.
QList<TaskItem> copiedTasks(const QList<SharedTask> &tasks);
// Each task of the list shared in place.
QList<SharedTask> sharedTasks(const QList<TaskItem> &tasks);

} // namespace Quorrel
