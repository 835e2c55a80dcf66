#pragma once
// Keeps the desktop's pending due-date reminders in step with the selected vault's tasks:
// one at 09:00 on the due day of every unfinished task while that minute is ahead.
// Main thread.

#include <memory>
#include <optional>

#include <QLocale>
#include <QObject>

#include "model/clock.h"
#include "platform/localnotificationcenter.h"
#include "vault/tasksbyfile.h"

namespace Quorrel {

class NotificationScheduler final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationScheduler)

public:
    // The identifiers of this program's reminders start with it; other requests are left alone.
    static constexpr QStringView identifierPrefix = u"qrl.task.";
    static constexpr int reminderHour = 9;

    // Without a notification centre: never authorised, so it schedules nothing.
    explicit NotificationScheduler(QObject *parent = nullptr);
    // `center` and `clock` must outlive the scheduler. Reminder text is written in `locale`.
    NotificationScheduler(LocalNotificationCenter &center, const Clock &clock,
        const QLocale &locale = QLocale(), QObject *parent = nullptr);
    ~NotificationScheduler() override;

    // Asks for permission to post, once per run; later calls do nothing. The application
    // calls it when launching has finished.
    void requestAuthorizationIfNeeded();
    // Brings the pending reminders in line with the whole task map: adds what is missing,
    // replaces a reminder whose task now reads or falls differently, removes those no task
    // wants, and removes them all while permission is missing. Never fails.
    void reschedule(const TasksByFile &tasksByFile);

    bool authorizationGranted() const { return m_authorizationGranted; }

    // The reminder `task` wants given its due date, or none when 09:00 on that day is not
    // strictly after `context.now`.
    std::optional<NotificationRequest> makeRequest(
        const TaskItem &task, const QDateTime &due, const DateContext &context) const;

private:
    void refreshAuthorizationStatus();
    void removeAllTaskRequests();
    QList<NotificationRequest> makeRequests(
        const TasksByFile &tasksByFile, const DateContext &context) const;
    void appendRequests(
        const TaskItem &task, const DateContext &context, QList<NotificationRequest> &out) const;

    std::unique_ptr<LocalNotificationCenter> m_ownCenter;
    LocalNotificationCenter &m_center;
    const Clock &m_clock;
    const QLocale m_locale;
    bool m_didRequestAuthorization = false;
    bool m_authorizationGranted = false;
};

} // namespace Quorrel
