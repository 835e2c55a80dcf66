#include "model/sharedtask.h"

namespace Quorrel {

SharedTask::SharedTask()
{
    // One shared empty task rather than a list allocated per placeholder.
    static const QList<TaskItem> empty { TaskItem {} };
    m_owner = empty;
    m_item = m_owner.constData();
}

SharedTask::SharedTask(const QList<TaskItem> &note, qsizetype index)
    : m_owner(note)
    , m_item(m_owner.constData() + index)
{
}

SharedTask::SharedTask(const TaskItem &task)
    : m_owner({ task })
    , m_item(m_owner.constData())
{
}

SharedTask::SharedTask(const QList<TaskItem> &owner, const TaskItem *item)
    : m_owner(owner)
    , m_item(item)
{
}

SharedTask SharedTask::subtask(qsizetype index) const
{
    // The subtask lists live inside the owner's tasks: they stay while the owner does.
    return SharedTask(m_owner, m_item->subtasks.constData() + index);
}

QList<TaskItem> copiedTasks(const QList<SharedTask> &tasks)
{
    QList<TaskItem> copies;
    copies.reserve(tasks.size());
    for (const SharedTask &task : tasks)
        copies.append(*task);
    return copies;
}

QList<SharedTask> sharedTasks(const QList<TaskItem> &tasks)
{
    QList<SharedTask> shared;
    shared.reserve(tasks.size());
    for (qsizetype i = 0; i < tasks.size(); ++i)
        shared.append(SharedTask(tasks, i));
    return shared;
}

} // namespace Quorrel
