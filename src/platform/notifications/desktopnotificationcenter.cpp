#include "platform/notifications/desktopnotificationcenter.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include "platform/files/apppaths.h"
#include "platform/files/atomicwriter.h"
#include "platform/files/posixfile.h"
#include "platform/notifications/nullnotificationcenter.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

constexpr int storeVersion = 1;
// Far past any real minute, so an invalid trigger is never taken for a due one.
constexpr qint64 invalidFireTime = std::numeric_limits<qint64>::max();
constexpr qsizetype maximumCachedFireTimes = 4096;

} // namespace

std::unique_ptr<LocalNotificationCenter> LocalNotificationCenter::forSession()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Log(u"NotificationCenter").info(u"No session bus: reminders are not shown");
        return std::make_unique<NullNotificationCenter>();
    }
    return std::make_unique<DesktopNotificationCenter>(bus);
}

DesktopNotificationCenter::TimeSource DesktopNotificationCenter::TimeSource::system()
{
    return { [] { return QDateTime::currentDateTimeUtc(); },
        [] { return QTimeZone::systemTimeZone(); } };
}

QString DesktopNotificationCenter::defaultStorePath()
{
    const QString folder = AppPaths::notificationsDirectory();
    return folder.isEmpty() ? QString() : folder + u"/pending-requests.json"_s;
}

DesktopNotificationCenter::DesktopNotificationCenter(
    const QDBusConnection &bus, const QString &storePath, TimeSource time, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_storePath(storePath)
    , m_time(std::move(time))
    , m_log(u"NotificationCenter")
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DesktopNotificationCenter::checkDue);
    m_saveTimer.setSingleShot(true);
    connect(&m_saveTimer, &QTimer::timeout, this, &DesktopNotificationCenter::saveInBackground);
    if (!m_storePath.isEmpty())
        m_writer = std::make_unique<SerialQueue>(u"com.pellwick.quorrel.notifications"_s);
    connect(&m_clockWatcher, &ClockChangeWatcher::clockChanged, this,
        &DesktopNotificationCenter::checkDue);

    if (QDBusConnectionInterface *daemon = m_bus.isConnected() ? m_bus.interface() : nullptr) {
        // Watched rather than asked at each reschedule, so the main thread never waits on
        // the bus after start-up.
        auto *watcher = new QDBusServiceWatcher(serviceName, m_bus,
            QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
            this);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this,
            [this] { m_serverRunning = true; });
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { m_serverRunning = false; });
        m_serverRunning = daemon->isServiceRegistered(serviceName).value();
        const QDBusReply<QStringList> activatable = daemon->activatableServiceNames();
        m_serverActivatable = activatable.isValid() && activatable.value().contains(serviceName);
    }

    load();
    // Reminders that came due while the program was not running are shown at once.
    if (!m_pending.isEmpty())
        m_timer.start(0);
}

DesktopNotificationCenter::~DesktopNotificationCenter()
{
    if (m_saveTimer.isActive())
        save();
}

void DesktopNotificationCenter::requestAuthorization(AuthorizationCompletion completion)
{
    // Freedesktop servers ask nobody: a running server is the permission.
    completion(authorizationStatus() == AuthorizationStatus::Authorized, QString());
}

LocalNotificationCenter::AuthorizationStatus DesktopNotificationCenter::authorizationStatus() const
{
    return m_serverRunning || m_serverActivatable ? AuthorizationStatus::Authorized
                                                  : AuthorizationStatus::Denied;
}

QList<NotificationRequest> DesktopNotificationCenter::pendingRequests()
{
    checkDue();
    return m_pending;
}

bool DesktopNotificationCenter::add(const NotificationRequest &request, QString *error)
{
    useZone(m_time.zone());
    if (!admit(request, error))
        return false;
    put(request);
    scheduleSave();
    arm();
    return true;
}

void DesktopNotificationCenter::removePendingRequests(const QStringList &identifiers)
{
    if (drop(identifiers) == 0)
        return;
    scheduleSave();
    arm();
}

QList<std::pair<QString, QString>> DesktopNotificationCenter::apply(NotificationBatch batch)
{
    bool changed = drop(batch.removals) > 0;
    QList<std::pair<QString, QString>> refused;
    useZone(m_time.zone());
    // Refused requests leave the batch first; what stays is added as it is.
    batch.additions.removeIf([&](const NotificationRequest &request) {
        QString error;
        if (admit(request, &error))
            return false;
        refused.append({ request.identifier, error });
        return true;
    });
    if (!batch.additions.isEmpty()) {
        changed = true;
        if (m_pending.isEmpty()) {
            // A first pass brings thousands: the batch's list becomes the pending one, none
            // copied, unless it names a request twice.
            m_pending = std::move(batch.additions);
            reindex();
            if (m_positions.size() != m_pending.size()) {
                const QList<NotificationRequest> named = std::exchange(m_pending, {});
                m_positions.clear();
                for (const NotificationRequest &request : named)
                    put(request);
            }
        } else {
            // Moved, not copied: a copy touches every text's count, each last written by the
            // planning thread.
            for (NotificationRequest &request : batch.additions)
                put(std::move(request));
        }
    }
    if (changed) {
        scheduleSave();
        arm();
    }
    return refused;
}

bool DesktopNotificationCenter::admit(const NotificationRequest &request, QString *error) const
{
    if (!request.identifier.isEmpty() && fireTime(request.trigger) != invalidFireTime)
        return true;
    if (error)
        *error = u"The request has no identifier or no valid time"_s;
    return false;
}

void DesktopNotificationCenter::put(NotificationRequest request)
{
    const auto same = m_positions.constFind(request.identifier);
    if (same != m_positions.cend()) {
        m_pending[*same] = std::move(request);
        return;
    }
    m_positions.insert(request.identifier, m_pending.size());
    m_pending.append(std::move(request));
}

qsizetype DesktopNotificationCenter::drop(const QStringList &identifiers)
{
    QSet<QString> dropped;
    for (const QString &identifier : identifiers) {
        if (m_positions.contains(identifier))
            dropped.insert(identifier);
    }
    if (dropped.isEmpty())
        return 0;
    m_pending.removeIf(
        [&](const NotificationRequest &pending) { return dropped.contains(pending.identifier); });
    reindex();
    return dropped.size();
}

void DesktopNotificationCenter::useZone(const QTimeZone &zone) const
{
    if (zone != m_fireTimesZone) {
        m_fireTimes.clear();
        m_fireTimesZone = zone;
    }
}

qint64 DesktopNotificationCenter::fireTime(const NotificationRequest::Trigger &trigger) const
{
    if (!trigger.date.isValid())
        return invalidFireTime;
    if (m_fireTimes.size() > maximumCachedFireTimes)
        m_fireTimes.clear();
    const qint64 minute = trigger.date.toJulianDay() * 1440 + trigger.hour * 60 + trigger.minute;
    const auto cached = m_fireTimes.constFind(minute);
    if (cached != m_fireTimes.cend())
        return *cached;
    const QDateTime fire = trigger.fireTime(m_fireTimesZone);
    const qint64 result = fire.isValid() ? fire.toMSecsSinceEpoch() : invalidFireTime;
    m_fireTimes.insert(minute, result);
    return result;
}

void DesktopNotificationCenter::reindex()
{
    m_positions.clear();
    m_positions.reserve(m_pending.size());
    for (qsizetype i = 0; i < m_pending.size(); ++i)
        m_positions.insert(m_pending[i].identifier, i);
}

void DesktopNotificationCenter::checkDue()
{
    const qint64 now = m_time.now().toMSecsSinceEpoch();
    useZone(m_time.zone());
    QList<NotificationRequest> due;
    m_pending.removeIf([&](const NotificationRequest &request) {
        if (fireTime(request.trigger) > now)
            return false;
        due.append(request);
        return true;
    });
    if (!due.isEmpty()) {
        reindex();
        // Dropped from the file before the server sees them: after a crash a reminder is
        // missed rather than shown twice.
        save();
        for (const NotificationRequest &request : std::as_const(due))
            show(request);
    }
    arm();
}

int DesktopNotificationCenter::nextCheckInterval() const
{
    return m_timer.isActive() ? m_timer.interval() : -1;
}

void DesktopNotificationCenter::arm()
{
    if (m_pending.isEmpty()) {
        m_timer.stop();
        return;
    }
    const qint64 now = m_time.now().toMSecsSinceEpoch();
    useZone(m_time.zone());
    qint64 interval = maximumCheckInterval;
    for (const NotificationRequest &request : std::as_const(m_pending)) {
        // One the server refused is already due; it waits for the next regular check.
        const qint64 until = fireTime(request.trigger) - now;
        if (until > 0)
            interval = std::min(interval, until);
    }
    m_timer.start(int(interval));
}

void DesktopNotificationCenter::show(const NotificationRequest &request)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, u"Notify"_s);
    const QString body
        = request.subtitle.isEmpty() ? request.body : request.subtitle + u'\n' + request.body;
    // A reminder rings with the desktop's default sound for a message: the name the
    // freedesktop sound-naming scheme gives it, which notification servers play.
    const QVariantMap hints { { u"desktop-entry"_s, AppPaths::bundleIdentifier() },
        { u"sound-name"_s, u"message-new-instant"_s } };
    call << u"Quorrel"_s << uint(0) << AppPaths::bundleIdentifier() << request.title << body
         << QStringList() << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, request](QDBusPendingCallWatcher *finished) {
            finished->deleteLater();
            const QDBusPendingReply<uint> reply = *finished;
            if (reply.isError()) {
                showFailed(request, reply.error().message());
                return;
            }
            if (m_failing) {
                m_failing = false;
                m_log.info(u"The notification server shows reminders again");
            }
        });
}

void DesktopNotificationCenter::showFailed(const NotificationRequest &request, const QString &error)
{
    if (!m_failing) {
        m_failing = true;
        m_log.error(u"Could not show reminder %1: %2", Log::priv(request.identifier), error);
    }
    // Kept for the next check unless a newer request took its identifier meanwhile.
    if (isPending(request.identifier))
        return;
    put(request);
    scheduleSave();
    arm();
}

bool DesktopNotificationCenter::isPending(const QString &identifier) const
{
    return m_positions.contains(identifier);
}

void DesktopNotificationCenter::load()
{
    if (m_storePath.isEmpty())
        return;
    FileError error;
    const std::optional<QByteArray> data
        = PosixFile::readAll(m_storePath, &error, PosixFile::ownFileLimit);
    if (!data && error.systemError != EFBIG) {
        if (error.systemError != ENOENT && error.systemError != ENOTDIR)
            m_log.error(u"Could not read pending reminders: %1", error.description());
        return;
    }
    // One over the cap is no store of ours: it is set aside below, as a damaged one is.
    const QJsonDocument document = QJsonDocument::fromJson(data.value_or(QByteArray()));
    const QJsonObject root = document.object();
    QList<NotificationRequest> requests;
    bool readable = document.isObject() && root.value("version"_L1) == storeVersion
        && root.value("requests"_L1).isArray();
    const QJsonArray entries = root.value("requests"_L1).toArray();
    for (qsizetype i = 0; readable && i < entries.size(); ++i) {
        const std::optional<NotificationRequest> request
            = NotificationRequest::fromJson(entries[i]);
        readable = request.has_value();
        if (request)
            requests.append(*request);
    }
    if (readable) {
        m_pending = requests;
        reindex();
        return;
    }
    // Starting over loses only reminders the next reschedule adds again; keeping the file
    // lets a person or a later version see what it held.
    const std::optional<QString> aside = PosixFile::setAside(m_storePath, m_time.now(), &error);
    if (aside)
        m_log.error(u"Moved unreadable pending reminders to %1", Log::priv(*aside));
    else
        m_log.error(u"Could not move unreadable pending reminders aside: %1", error.description());
}

void DesktopNotificationCenter::scheduleSave()
{
    // One write for a whole reschedule, however many requests it adds.
    if (!m_storePath.isEmpty() && !m_saveTimer.isActive())
        m_saveTimer.start(0);
}

void DesktopNotificationCenter::save()
{
    m_saveTimer.stop();
    if (!m_writer)
        return;
    m_writer->sync([this, requests = m_pending] { write(requests); });
}

void DesktopNotificationCenter::saveInBackground()
{
    m_saveTimer.stop();
    if (!m_writer)
        return;
    // The list is shared, not copied: the main thread's next change detaches its own.
    m_writer->async([this, requests = m_pending] { write(requests); });
}

void DesktopNotificationCenter::write(const QList<NotificationRequest> &requests) const
{
    QJsonArray entries;
    for (const NotificationRequest &request : requests)
        entries.append(request.toJson());
    const QJsonObject root { { u"version"_s, storeVersion }, { u"requests"_s, entries } };
    FileError error;
    // The titles are the user's task text: the folder and file are the user's alone.
    if (!AtomicWriter::writePrivate(
            m_storePath, QJsonDocument(root).toJson(QJsonDocument::Compact), &error))
        m_log.error(u"Could not save pending reminders: %1", error.description());
}

} // namespace Quorrel
