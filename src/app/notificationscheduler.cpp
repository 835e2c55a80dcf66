/*
 * Turns a task map into changes to the notification centre's pending requests. `reschedule` looks
 * at the permission first, then clears the task reminders, sets the map aside or starts a pass. A
 * pass takes the pending requests and the date context, lets `plan` work out the difference and
 * hands the batch to `finishPass`, directly or through the queue and a post back to the main
 * thread. `m_pass` tells the current pass from a dropped one, and `m_waiting` holds the map to go
 * next.
 */
#include "app/notificationscheduler.h"

#include <QPointer>

#include "app/reminderplanner.h"
#include "platform/logging/log.h"
#include "platform/notifications/nullnotificationcenter.h"
#include "platform/threads/mainthread.h"
#include "platform/threads/serialqueue.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

const Log &log()
{
    static const Log instance(u"NotificationScheduler");
    return instance;
}

NotificationBatch plan(const TasksByFile &tasksByFile, const QList<NotificationRequest> &pending,
    const DateContext &context, const QLocale &locale)
{
    const ReminderPlanner planner(locale, context);
    return ReminderPlanner::batch(pending, planner.requests(tasksByFile));
}

} // namespace

// `m_ownCenter` is declared before `m_center`, so the centre exists when the reference is bound to
// it.
NotificationScheduler::NotificationScheduler(const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_ownCenter(std::make_unique<NullNotificationCenter>())
    , m_center(*m_ownCenter)
    , m_clock(clock)
    , m_locale(QLocale())
{
}

NotificationScheduler::NotificationScheduler(LocalNotificationCenter &center, const Clock &clock,
    const QLocale &locale, Planning planning, QObject *parent)
    : QObject(parent)
    , m_center(center)
    , m_clock(clock)
    , m_locale(locale)
{
    if (planning == Planning::Background)
        m_planner = std::make_unique<SerialQueue>(u"com.pellwick.quorrel.reminders"_s);
}

NotificationScheduler::~NotificationScheduler() = default;

void NotificationScheduler::requestAuthorizationIfNeeded()
{
    if (m_didRequestAuthorization)
        return;
    m_didRequestAuthorization = true;
    // The answer may come after the scheduler is gone; the guarded pointer is null by then.
    const QPointer<NotificationScheduler> self(this);
    m_center.requestAuthorization([self](bool granted, const QString &error) {
        if (!error.isEmpty())
            log().error(u"Authorization request failed: %1", error);
        if (self)
            self->m_authorizationGranted = granted;
    });
}

void NotificationScheduler::reschedule(const TasksByFile &tasksByFile)
{
    refreshAuthorizationStatus();
    if (!m_authorizationGranted) {
        // A new number makes a batch still being planned stale, so it cannot bring back the
        // reminders cleared here. That pass will then return early in `finishPass`, so
        // `m_planning` has to be reset here, or later maps would wait for good.
        ++m_pass;
        m_planning = false;
        m_waiting.reset();
        removeAllTaskRequests();
        return;
    }
    if (m_planning) {
        m_waiting = tasksByFile;
        return;
    }
    startPass(tasksByFile);
}

void NotificationScheduler::startPass(const TasksByFile &tasksByFile)
{
    const quint64 pass = ++m_pass;
    // Read when the pass starts, after the previous pass's batch is in: the diff is against
    // what the centre holds, including reminders it has shown meanwhile.
    // Let go of before the batch is applied: while it is shared with the centre, the centre's
    // first change copies every pending request.
    QList<NotificationRequest> pending = m_center.pendingRequests();
    const DateContext context = m_clock.context();
    if (!m_planner) {
        NotificationBatch batch = plan(tasksByFile, pending, context, m_locale);
        pending = {};
        finishPass(pass, std::move(batch));
        return;
    }
    m_planning = true;
    // The job gets copies of all it needs, which leaves the centre and the clock to the main
    // thread.
    m_planner->async([this, pass, tasksByFile, pending = std::move(pending), context,
                         locale = m_locale]() mutable {
        NotificationBatch batch = plan(tasksByFile, pending, context, locale);
        pending = {};
        MainThread::post(this, [this, pass, batch = std::move(batch)]() mutable {
            finishPass(pass, std::move(batch));
        });
    });
}

void NotificationScheduler::finishPass(quint64 pass, NotificationBatch batch)
{
    // This comes before `m_planning` is touched, as a newer pass may be running. If pass 4 is
    // being planned when permission goes (5) and comes back (6), the batch of 4 is dropped and 6
    // still counts as under way.
    if (pass != m_pass)
        return;
    m_planning = false;
    if (!batch.isEmpty()) {
        for (const auto &[identifier, error] : m_center.apply(std::move(batch)))
            log().error(u"Failed to add request %1: %2", identifier, error);
    }
    Q_EMIT rescheduled();
    if (m_waiting) {
        const TasksByFile next = std::move(*m_waiting);
        // An optional that was moved from still holds a value; without the reset the next finish
        // would start another pass.
        m_waiting.reset();
        reschedule(next);
    }
}

void NotificationScheduler::refreshAuthorizationStatus()
{
    using Status = LocalNotificationCenter::AuthorizationStatus;
    const Status status = m_center.authorizationStatus();
    m_authorizationGranted = status == Status::Authorized || status == Status::Provisional;
}

void NotificationScheduler::removeAllTaskRequests()
{
    QStringList identifiers;
    for (const NotificationRequest &request : m_center.pendingRequests()) {
        // Pending requests that are not task reminders stay.
        if (ReminderPlanner::isTaskRequest(request.identifier))
            identifiers.append(request.identifier);
    }
    if (!identifiers.isEmpty())
        m_center.removePendingRequests(identifiers);
}

} // namespace Quorrel
