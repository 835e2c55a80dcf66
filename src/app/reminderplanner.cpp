/*
 * Works out the reminders that tasks call for and how they differ from the pending ones.
 * `requests` walks every note's task tree through `append`, which has `request` build one for an
 * unfinished task with a due date; `batch` then compares the result with what is pending. The two
 * sides meet by identifier, made of path and line index, so a task that moves to another line
 * counts as a different reminder.
 */
#include "app/reminderplanner.h"

#include <QHash>
#include <QSet>

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// What the user sees and when: a pending reminder that differs here follows its task.
bool readsAndFallsAlike(const NotificationRequest &a, const NotificationRequest &b)
{
    return a.title == b.title && a.subtitle == b.subtitle && a.trigger == b.trigger;
}

} // namespace

ReminderPlanner::ReminderPlanner(const QLocale &locale, const DateContext &context)
    : m_context(context)
    , m_formatter(locale, context)
{
}

std::optional<NotificationRequest> ReminderPlanner::request(
    const TaskItem &task, const QDateTime &due) const
{
    // Only the day of `due` counts; its time of day gives way to the reminder hour.
    const NotificationRequest::Trigger trigger { m_context.dayOf(due), reminderHour, 0 };
    const QDateTime fireTime = trigger.fireTime(m_context.zone);
    // A reminder due at this very moment counts as past and is not made.
    if (!fireTime.isValid() || fireTime <= m_context.now)
        return std::nullopt;
    const QString path = task.sourceFile.toLocalFile();
    return NotificationRequest {
        identifierPrefix + path + u':' + QString::number(task.lineIndex),
        task.text.isEmpty() ? u"Task due today"_s : task.text,
        task.priority ? task.priority->emoji() : QString(),
        u"Due "_s + m_formatter.format(fireTime),
        trigger,
        { { u"filePath"_s, path }, { u"lineIndex"_s, task.lineIndex } },
    };
}

QList<NotificationRequest> ReminderPlanner::requests(const TasksByFile &tasksByFile) const
{
    QList<NotificationRequest> requests;
    for (const QList<TaskItem> &tasks : tasksByFile) {
        for (const TaskItem &task : tasks)
            append(task, requests);
    }
    return requests;
}

void ReminderPlanner::append(const TaskItem &task, QList<NotificationRequest> &out) const
{
    if (!task.status.isFinished() && task.due) {
        if (std::optional<NotificationRequest> request = this->request(task, *task.due))
            out.append(std::move(*request));
    }
    // A subtask stands on its own: a finished or undated parent does not silence it.
    for (const TaskItem &subtask : task.subtasks)
        append(subtask, out);
}

NotificationBatch ReminderPlanner::batch(
    const QList<NotificationRequest> &pending, const QList<NotificationRequest> &desired)
{
    // The pointers lead into `pending`, which must stay unchanged while they are in use.
    QHash<QString, const NotificationRequest *> pendingByIdentifier;
    pendingByIdentifier.reserve(pending.size());
    for (const NotificationRequest &request : pending)
        pendingByIdentifier.insert(request.identifier, &request);
    QSet<QString> desiredIdentifiers;
    desiredIdentifiers.reserve(desired.size());
    for (const NotificationRequest &request : desired)
        desiredIdentifiers.insert(request.identifier);

    NotificationBatch batch;
    for (const NotificationRequest &request : pending) {
        if (isTaskRequest(request.identifier) && !desiredIdentifiers.contains(request.identifier))
            batch.removals.append(request.identifier);
    }
    // A changed reminder is added under the identifier it already has, with no removal beside it.
    // With A and B pending, and a changed B and a new C desired, A is removed and B and C are
    // added.
    for (const NotificationRequest &request : desired) {
        const NotificationRequest *current = pendingByIdentifier.value(request.identifier);
        if (!current || !readsAndFallsAlike(*current, request))
            batch.additions.append(request);
    }
    return batch;
}

} // namespace Quorrel
