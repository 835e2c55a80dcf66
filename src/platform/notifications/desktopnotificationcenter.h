#pragma once
// Local notifications on a freedesktop session: requests wait in a private JSON file in the
// data folder and, when their minute comes, are shown through org.freedesktop.Notifications
// while the program runs (and at its next start when it was not). Main thread.

#include <functional>
#include <memory>

#include <QDBusConnection>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimeZone>
#include <QTimer>

#include "platform/desktop/clockchangewatcher.h"
#include "platform/logging/log.h"
#include "platform/notifications/localnotificationcenter.h"
#include "platform/threads/serialqueue.h"

namespace Quorrel {

class DesktopNotificationCenter final : public QObject, public LocalNotificationCenter {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopNotificationCenter)

public:
    // Where "now" and the zone come from; tests move them by hand.
    struct TimeSource {
        std::function<QDateTime()> now;
        std::function<QTimeZone()> zone;
        static TimeSource system();
    };

    static constexpr QLatin1StringView serviceName { "org.freedesktop.Notifications" };
    static constexpr QLatin1StringView objectPath { "/org/freedesktop/Notifications" };
    // The timer never sleeps longer, so a suspend or a zone change delays a reminder by a
    // minute at most even where the clock watcher cannot see it.
    static constexpr int maximumCheckInterval = 60'000;

    // Loads the requests kept at `storePath` (empty: keep them in memory only). A file that
    // cannot be read as ours is set aside and a fresh one started.
    explicit DesktopNotificationCenter(const QDBusConnection &bus,
        const QString &storePath = defaultStorePath(), TimeSource time = TimeSource::system(),
        QObject *parent = nullptr);
    // Writes requests changed since the last save, and waits for the writes on their way.
    ~DesktopNotificationCenter() override;

    // "<data folder>/Notifications/pending-requests.json"; empty when no data folder is known.
    static QString defaultStorePath();

    void requestAuthorization(AuthorizationCompletion completion) override;
    // Authorized while the session bus has a notification server running or can start one.
    AuthorizationStatus authorizationStatus() const override;
    QList<NotificationRequest> pendingRequests() override;
    bool add(const NotificationRequest &request, QString *error = nullptr) override;
    void removePendingRequests(const QStringList &identifiers) override;
    // Saves and re-arms once for the whole batch, in time that grows with the batch.
    QList<std::pair<QString, QString>> apply(NotificationBatch batch) override;

    // Shows every request whose minute has come, retries those the server refused, and arms
    // the timer for the next. Runs on the timer and when the clock jumps.
    void checkDue();
    // Milliseconds until the timer's next check; -1 while nothing is pending.
    int nextCheckInterval() const;

private:
    void load();
    // Writes the pending requests now (after any write already on its way).
    void save();
    // Writes them on the writer queue, off the main thread.
    void saveInBackground();
    void write(const QList<NotificationRequest> &requests) const;
    void scheduleSave();
    void arm();
    void show(const NotificationRequest &request);
    void showFailed(const NotificationRequest &request, const QString &error);
    bool isPending(const QString &identifier) const;
    // False with the reason when the request cannot be kept; after useZone().
    bool admit(const NotificationRequest &request, QString *error) const;
    void put(NotificationRequest request);
    // Drops the listed requests; answers how many were pending.
    qsizetype drop(const QStringList &identifiers);
    void reindex();
    // The zone fireTime() answers in until the next call; once per pass, not per request: zones
    // compare by their names.
    void useZone(const QTimeZone &zone) const;
    // Milliseconds since the epoch when `trigger` fires in the zone in use; the minutes of a
    // pass are few (09:00 of some days), so each is worked out once per zone.
    qint64 fireTime(const NotificationRequest::Trigger &trigger) const;

    QDBusConnection m_bus;
    const QString m_storePath;
    const TimeSource m_time;
    const Log m_log;
    // In the order added; a request on its way to the server is not in here.
    QList<NotificationRequest> m_pending;
    // Identifier → its place in m_pending.
    QHash<QString, qsizetype> m_positions;
    // Julian day × 1440 + minute of the day → fireTime(), valid for m_fireTimesZone.
    mutable QHash<qint64, qint64> m_fireTimes;
    mutable QTimeZone m_fireTimesZone;
    QTimer m_timer;
    QTimer m_saveTimer;
    ClockChangeWatcher m_clockWatcher;
    bool m_serverRunning = false;
    bool m_serverActivatable = false;
    // Set after a refused request, so a missing server is logged once, not at every retry.
    bool m_failing = false;
    // Last: it finishes its writes before the members they read go.
    std::unique_ptr<SerialQueue> m_writer;
};

} // namespace Quorrel
