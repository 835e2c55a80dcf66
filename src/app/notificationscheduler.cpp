#include "app/notificationscheduler.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include "model/ldmldateformatter.h"
#include "model/systemclock.h"
#include "platform/log.h"
#include "platform/nullnotificationcenter.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

const Log &log()
{
    static const Log instance(u"NotificationScheduler");
    return instance;
}

bool isTaskRequest(const QString &identifier)
{
    return identifier.startsWith(NotificationScheduler::identifierPrefix);
}

// What the user sees and when: a pending reminder that differs here follows its task.
bool readsAndFallsAlike(const NotificationRequest &a, const NotificationRequest &b)
{
    return a.title == b.title && a.subtitle == b.subtitle && a.trigger == b.trigger;
}

} // namespace

NotificationScheduler::NotificationScheduler(QObject *parent)
    : QObject(parent)
    , m_ownCenter(std::make_unique<NullNotificationCenter>())
    , m_center(*m_ownCenter)
    , m_clock(SystemClock::instance())
    , m_locale(QLocale())
{
}

NotificationScheduler::NotificationScheduler(
    LocalNotificationCenter &center, const Clock &clock, const QLocale &locale, QObject *parent)
    : QObject(parent)
    , m_center(center)
    , m_clock(clock)
    , m_locale(locale)
{
}

NotificationScheduler::~NotificationScheduler() = default;

void NotificationScheduler::requestAuthorizationIfNeeded()
{
    if (m_didRequestAuthorization)
        return;
    m_didRequestAuthorization = true;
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
        removeAllTaskRequests();
        return;
    }
    const QList<NotificationRequest> desired = makeRequests(tasksByFile, m_clock.context());

    QHash<QString, NotificationRequest> pending;
    for (const NotificationRequest &request : m_center.pendingRequests())
        pending.insert(request.identifier, request);
    QSet<QString> desiredIdentifiers;
    for (const NotificationRequest &request : desired)
        desiredIdentifiers.insert(request.identifier);

    QStringList stale;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        if (isTaskRequest(it.key()) && !desiredIdentifiers.contains(it.key()))
            stale.append(it.key());
    }
    if (!stale.isEmpty())
        m_center.removePendingRequests(stale);

    for (const NotificationRequest &request : desired) {
        const auto current = pending.constFind(request.identifier);
        if (current != pending.cend() && readsAndFallsAlike(*current, request))
            continue;
        QString error;
        if (!m_center.add(request, &error))
            log().error(u"Failed to add request %1: %2", request.identifier, error);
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
        if (isTaskRequest(request.identifier))
            identifiers.append(request.identifier);
    }
    if (!identifiers.isEmpty())
        m_center.removePendingRequests(identifiers);
}

QList<NotificationRequest> NotificationScheduler::makeRequests(
    const TasksByFile &tasksByFile, const DateContext &context) const
{
    QList<NotificationRequest> requests;
    for (const QList<TaskItem> &tasks : tasksByFile) {
        for (const TaskItem &task : tasks)
            appendRequests(task, context, requests);
    }
    return requests;
}

void NotificationScheduler::appendRequests(
    const TaskItem &task, const DateContext &context, QList<NotificationRequest> &out) const
{
    if (!task.status.isFinished() && task.due) {
        if (std::optional<NotificationRequest> request = makeRequest(task, *task.due, context))
            out.append(std::move(*request));
    }
    // A subtask stands on its own: a finished or undated parent does not silence it.
    for (const TaskItem &subtask : task.subtasks)
        appendRequests(subtask, context, out);
}

std::optional<NotificationRequest> NotificationScheduler::makeRequest(
    const TaskItem &task, const QDateTime &due, const DateContext &context) const
{
    const NotificationRequest::Trigger trigger { context.dayOf(due), reminderHour, 0 };
    const QDateTime fireTime = trigger.fireTime(context.zone);
    if (!fireTime.isValid() || fireTime <= context.now)
        return std::nullopt;
    const QString path = task.sourceFile.toLocalFile();
    const QString when = LdmlDateFormatter::formatMediumDateShortTime(
        m_locale, DateContext::at(fireTime, context.zone));
    return NotificationRequest {
        identifierPrefix + path + u':' + QString::number(task.lineIndex),
        task.text.isEmpty() ? u"Task due today"_s : task.text,
        task.priority ? task.priority->emoji() : QString(),
        u"Due "_s + when,
        trigger,
        { { u"filePath"_s, path }, { u"lineIndex"_s, task.lineIndex } },
    };
}

} // namespace Quorrel
