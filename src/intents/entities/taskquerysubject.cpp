/*
 * Lends one task at a time to a query's conditions, working out each text on its first read and
 * keeping it until the next reset. The getters dereference the task pointer without a check, so
 * reset must come first. Once a task is accepted, moveInto hands the cached texts to the entity
 * and works out the requested ones that no condition has read.
 */
#include "intents/entities/taskquerysubject.h"

#include "model/taskitem.h"

namespace Quorrel {

void TaskQuerySubject::reset(const TaskItem &task, const TaskEntity::Note *note)
{
    m_task = &task;
    m_note = note;
    m_title.reset();
    m_tags.reset();
    m_heading.reset();
}

const QString &TaskQuerySubject::title() const
{
    if (!m_title)
        m_title = TaskEntity::queryTitle(*m_task);
    return *m_title;
}

const QStringList &TaskQuerySubject::tags() const
{
    if (!m_tags)
        m_tags = TaskEntity::queryTags(*m_task);
    return *m_tags;
}

const QString *TaskQuerySubject::heading() const
{
    // The outer optional tells whether the heading was looked up, the inner one whether there is
    // one, so a missing heading is cached too.
    if (!m_heading)
        m_heading = TaskEntity::queryHeading(*m_task);
    return *m_heading ? &**m_heading : nullptr;
}

const QDateTime *TaskQuerySubject::dueDate() const
{
    return m_task->due ? &*m_task->due : nullptr;
}

bool TaskQuerySubject::isCompleted() const
{
    return m_task->status.isFinished();
}

bool TaskQuerySubject::isFlagged() const
{
    return m_task->priority == Priority::highest;
}

std::optional<TaskPriorityAppEnum> TaskQuerySubject::priorityLevel() const
{
    return TaskEntity::queryPriority(*m_task);
}

QString TaskQuerySubject::statusLabel() const
{
    return TaskEntity::statusLabelOf(*m_task);
}

void TaskQuerySubject::moveInto(TaskEntity &entity, const TaskEntity::Needs &needs)
{
    const auto take = [](auto &cached, auto make) {
        auto value = cached ? std::move(*cached) : make();
        // A moved-from value still counts as present; emptying the cache makes a later getter work
        // the text out again.
        cached.reset();
        return value;
    };
    entity.title
        = needs.title ? take(m_title, [&] { return TaskEntity::queryTitle(*m_task); }) : QString();
    entity.tags
        = needs.tags ? take(m_tags, [&] { return TaskEntity::queryTags(*m_task); }) : QStringList();
    entity.heading = needs.heading
        ? take(m_heading, [&] { return TaskEntity::queryHeading(*m_task); })
        : std::nullopt;
    TaskEntity::setPlainQueryProperties(entity, *m_task, needs.list ? m_note : nullptr);
}

} // namespace Quorrel
