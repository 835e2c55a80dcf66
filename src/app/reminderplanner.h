#pragma once
// Works out one rescheduling pass of the due-date reminders: the request each unfinished task
// with a due date wants (09:00 on that day while it is ahead), and the batch that brings the
// centre's pending requests in line with them. Pure; any thread, one pass per instance.

#include <optional>

#include <QList>
#include <QLocale>

#include "model/datecontext.h"
#include "model/datetimetextformatter.h"
#include "platform/notifications/notificationbatch.h"
#include "vault/indexing/tasksbyfile.h"

namespace Quorrel {

class ReminderPlanner final {
public:
    // The identifiers of this program's reminders start with it; other requests are left alone.
    static constexpr QStringView identifierPrefix = u"qrl.task.";
    static constexpr int reminderHour = 9;

    // Reminder text is written in `locale`; "now" and the zone come from `context`.
    ReminderPlanner(const QLocale &locale, const DateContext &context);
    Q_DISABLE_COPY_MOVE(ReminderPlanner)

    // The reminder `task` wants given its due date, or none when 09:00 on that day is not
    // strictly after "now".
    std::optional<NotificationRequest> request(const TaskItem &task, const QDateTime &due) const;
    // Every reminder of the task map, subtasks included.
    QList<NotificationRequest> requests(const TasksByFile &tasksByFile) const;
    // What turns `pending` into `desired` for this program's requests: removes those no task
    // wants, adds those missing or reading or falling differently, leaves the rest (and every
    // other program's request) alone.
    static NotificationBatch batch(
        const QList<NotificationRequest> &pending, const QList<NotificationRequest> &desired);

    static bool isTaskRequest(const QString &identifier)
    {
        return identifier.startsWith(identifierPrefix);
    }

private:
    void append(const TaskItem &task, QList<NotificationRequest> &out) const;

    const DateContext m_context;
    const DateTimeTextFormatter m_formatter;
};

} // namespace Quorrel
