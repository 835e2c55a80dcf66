#pragma once
// One task of a query's pass over the vault as its conditions read it. The flags, the priority
// and the dates are read from the parsed task as they are; the title, the tags and the heading
// are put in NFC only when a condition first reads them, so a task that an earlier condition
// turns down costs no text. Reused for the tasks of one pass; one thread.

#include <optional>

#include <QString>
#include <QStringList>

#include "intents/entities/taskentity.h"

namespace Quorrel {

struct TaskItem;

class TaskQuerySubject final {
public:
    // `note` (which must outlive the subject's use of it) is needed for list conditions only.
    void reset(const TaskItem &task, const TaskEntity::Note *note);

    const TaskItem &task() const { return *m_task; }
    const QString &title() const;
    const QStringList &tags() const;
    const QString *heading() const;
    const ListEntity *list() const { return m_note ? &m_note->list : nullptr; }
    const QDateTime *dueDate() const;
    bool isCompleted() const;
    bool isFlagged() const;
    std::optional<TaskPriorityAppEnum> priorityLevel() const;
    QString statusLabel() const;

    // The properties `needs` asks for, as TaskEntity::setQueryProperties sets them; the texts
    // already worked out are moved, not made again.
    void moveInto(TaskEntity &entity, const TaskEntity::Needs &needs);

private:
    const TaskItem *m_task = nullptr;
    const TaskEntity::Note *m_note = nullptr;
    mutable std::optional<QString> m_title;
    mutable std::optional<QStringList> m_tags;
    mutable std::optional<std::optional<QString>> m_heading;
};

} // namespace Quorrel
