#pragma once
// Keeps the desktop's pending due-date reminders in step with the selected vault's tasks:
// one at 09:00 on the due day of every unfinished task while that minute is ahead.
// Main thread; with background planning the requests are worked out on a queue of its own.

#include <memory>
#include <optional>

#include <QLocale>
#include <QObject>

#include "model/clock.h"
#include "platform/notifications/localnotificationcenter.h"
#include "vault/indexing/tasksbyfile.h"

namespace Quorrel {

class SerialQueue;

class NotificationScheduler final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationScheduler)

public:
    // Where a pass works out its requests. Inline passes are done when reschedule returns.
    enum class Planning { Inline, Background };

    // Without a notification centre: never authorised, so it schedules nothing. `clock` must
    // outlive the scheduler.
    explicit NotificationScheduler(const Clock &clock, QObject *parent = nullptr);
    // `center` and `clock` must outlive the scheduler. Reminder text is written in `locale`.
    NotificationScheduler(LocalNotificationCenter &center, const Clock &clock,
        const QLocale &locale = QLocale(), Planning planning = Planning::Inline,
        QObject *parent = nullptr);
    ~NotificationScheduler() override;

    // Asks for permission to post, once per run; later calls do nothing. The application
    // calls it when launching has finished.
    void requestAuthorizationIfNeeded();
    // Brings the pending reminders in line with the whole task map: adds what is missing,
    // replaces a reminder whose task now reads or falls differently, removes those no task
    // wants, and removes them all while permission is missing. Never fails. While a
    // background pass is under way only the latest map waits for the next one.
    void reschedule(const TasksByFile &tasksByFile);

    bool authorizationGranted() const { return m_authorizationGranted; }

Q_SIGNALS:
    // A pass has brought the centre in line (also when there was nothing to change).
    void rescheduled();

private:
    void refreshAuthorizationStatus();
    void removeAllTaskRequests();
    void startPass(const TasksByFile &tasksByFile);
    void finishPass(quint64 pass, NotificationBatch batch);

    std::unique_ptr<LocalNotificationCenter> m_ownCenter;
    LocalNotificationCenter &m_center;
    const Clock &m_clock;
    const QLocale m_locale;
    bool m_didRequestAuthorization = false;
    bool m_authorizationGranted = false;
    // Counts passes started, so one that finishes after permission went is dropped.
    quint64 m_pass = 0;
    bool m_planning = false;
    std::optional<TasksByFile> m_waiting;
    // Last: it finishes its work before the members it reports to go.
    std::unique_ptr<SerialQueue> m_planner;
};

} // namespace Quorrel
