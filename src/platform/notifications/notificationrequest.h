#pragma once
// One local notification waiting to be shown: what it says and the wall-clock minute it is
// due, plus the JSON form the desktop centre keeps it in. Plain value; any thread.

#include <optional>

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QTimeZone>

namespace Quorrel {

struct NotificationRequest {
    // A calendar trigger: the minute is wall-clock time in whatever zone is current when it
    // comes, so a reminder for 09:00 still rings at 09:00 after the user changes zones.
    struct Trigger {
        QDate date;
        int hour = 0;
        int minute = 0;

        // The first instant of that minute in `zone`; invalid when the date is.
        QDateTime fireTime(const QTimeZone &zone) const;
        bool operator==(const Trigger &) const = default;
    };

    QString identifier;
    QString title;
    // Empty: no subtitle.
    QString subtitle;
    QString body;
    Trigger trigger;
    // Kept with the request for whoever handles it; never shown.
    QJsonObject userInfo;

    bool operator==(const NotificationRequest &) const = default;

    QJsonObject toJson() const;
    // Strict: a missing or mistyped key, or a trigger that names no real minute, fails.
    static std::optional<NotificationRequest> fromJson(const QJsonValue &value);
};

} // namespace Quorrel

// Nothing in a request points into the request itself: a reschedule's thousands of them move
// as bytes when the pending list grows.
Q_DECLARE_TYPEINFO(Quorrel::NotificationRequest, Q_RELOCATABLE_TYPE);
