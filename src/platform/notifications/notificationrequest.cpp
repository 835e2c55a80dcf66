/*
 * Turns a request into JSON and back, and its trigger into an instant. toJson() stores the trigger
 * as separate calendar numbers without a zone, so the zone is chosen only when fireTime() is
 * called. fromJson() reads the same keys through stringOf() and intOf(), and one bad field rejects
 * the whole request.
 */
#include "platform/notifications/notificationrequest.h"

#include <cmath>
#include <limits>

#include <QJsonValue>
#include <QTime>

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> stringOf(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// JSON numbers are doubles: 9.0 gives 9, while 9.5 or the string "9" gives nothing.
std::optional<int> intOf(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is tested before the cast below, since converting a double that int cannot hold is
    // undefined behaviour.
    if (!(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
        || number != std::trunc(number))
        return std::nullopt;
    return int(number);
}

} // namespace

QDateTime NotificationRequest::Trigger::fireTime(const QTimeZone &zone) const
{
    if (!date.isValid())
        return {};
    // Inside a daylight-saving gap Qt moves the time forward, to the first minute that exists.
    return QDateTime(date, QTime(hour, minute), zone);
}

// An invalid date is written as year, month and day 0, which fromJson() refuses.
QJsonObject NotificationRequest::toJson() const
{
    return {
        { u"identifier"_s, identifier },
        { u"title"_s, title },
        { u"subtitle"_s, subtitle },
        { u"body"_s, body },
        { u"trigger"_s,
            QJsonObject {
                { u"year"_s, trigger.date.year() },
                { u"month"_s, trigger.date.month() },
                { u"day"_s, trigger.date.day() },
                { u"hour"_s, trigger.hour },
                { u"minute"_s, trigger.minute },
            } },
        { u"userInfo"_s, userInfo },
    };
}

std::optional<NotificationRequest> NotificationRequest::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto identifier = stringOf(object, "identifier"_L1);
    const auto title = stringOf(object, "title"_L1);
    const auto subtitle = stringOf(object, "subtitle"_L1);
    const auto body = stringOf(object, "body"_L1);
    const QJsonValue trigger = object.value("trigger"_L1);
    const QJsonValue userInfo = object.value("userInfo"_L1);
    // Only the identifier must have text; title, subtitle and body may be empty strings but not
    // absent.
    if (!identifier || identifier->isEmpty() || !title || !subtitle || !body || !trigger.isObject()
        || !userInfo.isObject())
        return std::nullopt;
    const QJsonObject parts = trigger.toObject();
    const auto year = intOf(parts, "year"_L1);
    const auto month = intOf(parts, "month"_L1);
    const auto day = intOf(parts, "day"_L1);
    const auto hour = intOf(parts, "hour"_L1);
    const auto minute = intOf(parts, "minute"_L1);
    // The optionals are tested first, so the dereferences are reached only when all five hold a
    // value. Hour 24 or minute 60 fails here.
    if (!year || !month || !day || !hour || !minute || !QTime::isValid(*hour, *minute, 0))
        return std::nullopt;
    // Whole numbers can still name no day: 30 February is caught by the validity check.
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    return NotificationRequest { *identifier, *title, *subtitle, *body,
        Trigger { date, *hour, *minute }, userInfo.toObject() };
}

} // namespace Quorrel
