#include "model/recurrencerule.h"

#include <limits>

#include <QTime>

#include "model/text.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// A run of ASCII digits with an optional sign as a signed 64-bit number; none for
// anything else (other scripts' digits, white space, overflow).
std::optional<qint64> parseDecimal(const QString &text, bool allowSign)
{
    qsizetype i = 0;
    bool negative = false;
    if (allowSign && i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    // Accumulate towards the negative side so that the minimum value fits too.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (__builtin_mul_overflow(value, qint64(10), &value)
            || __builtin_sub_overflow(value, qint64(c - u'0'), &value))
            return std::nullopt;
    }
    if (negative)
        return value;
    if (value == std::numeric_limits<qint64>::min())
        return std::nullopt;
    return -value;
}

// Weekday numbering of the rules: 1 Sunday ... 7 Saturday.
int ruleWeekday(QDate date)
{
    return date.dayOfWeek() % 7 + 1;
}

// Qt counts years without a year 0; month arithmetic wants a continuous count.
qint64 astronomicalYear(int qtYear)
{
    return qtYear < 0 ? qint64(qtYear) + 1 : qtYear;
}

std::optional<int> qtYear(qint64 astronomical)
{
    const qint64 year = astronomical <= 0 ? astronomical - 1 : astronomical;
    if (year < std::numeric_limits<int>::min() || year > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(year);
}

std::optional<QDate> addDays(QDate date, qint64 days)
{
    qint64 jd = 0;
    if (__builtin_add_overflow(date.toJulianDay(), days, &jd))
        return std::nullopt;
    const QDate result = QDate::fromJulianDay(jd);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

// The first day of the month `months` after the month of `date`.
std::optional<QDate> firstOfMonthAfter(QDate date, qint64 months)
{
    qint64 index = 0;
    if (__builtin_mul_overflow(astronomicalYear(date.year()), qint64(12), &index)
        || __builtin_add_overflow(index, qint64(date.month() - 1), &index)
        || __builtin_add_overflow(index, months, &index))
        return std::nullopt;
    qint64 year = index / 12;
    qint64 month0 = index % 12;
    if (month0 < 0) {
        month0 += 12;
        --year;
    }
    const std::optional<int> y = qtYear(year);
    if (!y)
        return std::nullopt;
    const QDate first(*y, int(month0) + 1, 1);
    if (!first.isValid())
        return std::nullopt;
    return first;
}

// Calendar months added without wrapping: the day is clamped to the month's length.
std::optional<QDate> addMonths(QDate date, qint64 months)
{
    const std::optional<QDate> first = firstOfMonthAfter(date, months);
    if (!first)
        return std::nullopt;
    return QDate(first->year(), first->month(), std::min(date.day(), first->daysInMonth()));
}

// The wall-clock time of `local` on another day, in the same zone. A time that the
// zone skips on that day moves forward past the gap.
std::optional<QDateTime> atSameTime(QDate day, const QDateTime &local, const QTimeZone &zone)
{
    const QDateTime result(day, local.time(), zone);
    if (result.isValid()) {
        // Far outside the representable range Qt gives a wrapped value.
        if (result.toTimeZone(zone).date() != day)
            return std::nullopt;
        return result;
    }
    // Qt leaves a time the zone skips invalid; read at the offset in force the day before,
    // it lands as far past the gap as it lay inside it.
    const std::optional<QDate> dayBefore = addDays(day, -1);
    if (!dayBefore)
        return std::nullopt;
    const QDateTime before(*dayBefore, local.time(), zone);
    if (!before.isValid())
        return std::nullopt;
    const QDateTime moved
        = QDateTime(day, local.time(), QTimeZone(before.offsetFromUtc())).toTimeZone(zone);
    if (!moved.isValid() || moved.date() < day)
        return std::nullopt;
    return moved;
}

std::optional<QDateTime> plusDays(const QDateTime &local, qint64 days, const QTimeZone &zone)
{
    const std::optional<QDate> day = addDays(local.date(), days);
    if (!day)
        return std::nullopt;
    return atSameTime(*day, local, zone);
}

std::optional<QDateTime> plusMonths(const QDateTime &local, qint64 months, const QTimeZone &zone)
{
    const std::optional<QDate> day = addMonths(local.date(), months);
    if (!day)
        return std::nullopt;
    return atSameTime(*day, local, zone);
}

QString withoutFinalLineBreak(QString text)
{
    if (text.endsWith(u"\r\n"_s))
        text.chop(2);
    else if (!text.isEmpty() && QStringView(u"\r\n\u0085\u2028\u2029").contains(text.back()))
        text.chop(1);
    return text;
}

const Text::IcuRegex &rulePattern()
{
    static const Text::IcuRegex pattern(
        u"^every\\s+(\\d+)?\\s*(day|week|month|year)s?(\\s+on\\s+(.+))?$"_s);
    return pattern;
}

qint64 parseInterval(const Text::IcuRegex::Match &match, const QString &subject)
{
    if (match.groupStarts.value(1, -1) < 0)
        return 1;
    return parseDecimal(match.captured(subject, 1), false).value_or(1);
}

std::optional<QString> parseOnClause(const Text::IcuRegex::Match &match, const QString &subject)
{
    if (match.groupStarts.value(4, -1) < 0)
        return std::nullopt;
    return Text::trimmed(match.captured(subject, 4));
}

} // namespace

bool RecurrenceRule::operator==(const RecurrenceRule &other) const
{
    return Text::canonicalEquals(raw, other.raw);
}

size_t qHash(const RecurrenceRule &rule, size_t seed)
{
    return Text::canonicalHash(rule.raw, seed);
}

QJsonObject RecurrenceRule::toJson() const
{
    return QJsonObject { { u"raw"_s, raw } };
}

std::optional<RecurrenceRule> RecurrenceRule::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonValue text = value.toObject().value(u"raw"_s);
    if (!text.isString())
        return std::nullopt;
    return RecurrenceRule { text.toString() };
}

std::optional<int> RecurrenceRule::parseWeekday(const QString &text)
{
    static const struct {
        QStringView name;
        int weekday;
    } names[] = {
        { u"sunday", 1 },
        { u"sun", 1 },
        { u"monday", 2 },
        { u"mon", 2 },
        { u"tuesday", 3 },
        { u"tue", 3 },
        { u"tues", 3 },
        { u"wednesday", 4 },
        { u"wed", 4 },
        { u"thursday", 5 },
        { u"thu", 5 },
        { u"thur", 5 },
        { u"thurs", 5 },
        { u"friday", 6 },
        { u"fri", 6 },
        { u"saturday", 7 },
        { u"sat", 7 },
    };
    const QString key = Text::trimmed(Text::lowerDefault(text));
    for (const auto &entry : names) {
        if (key == entry.name)
            return entry.weekday;
    }
    return std::nullopt;
}

std::optional<qint64> RecurrenceRule::parseDayOfMonth(const QString &text)
{
    QString key = Text::lowerDefault(text);
    for (const QString &noise : { u"the "_s, u"st"_s, u"nd"_s, u"rd"_s, u"th"_s })
        key.remove(noise);
    return parseDecimal(Text::trimmed(key), true);
}

std::optional<QDateTime> RecurrenceRule::nextWeekday(
    const QDateTime &anchor, const DateContext &context)
{
    const QDateTime local = anchor.toTimeZone(context.zone);
    std::optional<QDate> day = addDays(local.date(), 1);
    while (day && (ruleWeekday(*day) == 1 || ruleWeekday(*day) == 7))
        day = addDays(*day, 1);
    if (!day)
        return std::nullopt;
    return atSameTime(*day, local, context.zone);
}

std::optional<QDateTime> RecurrenceRule::nextDate(
    const QDateTime &anchor, const DateContext &context) const
{
    if (!anchor.isValid())
        return std::nullopt;
    // A rule at the end of a CRLF line keeps the CR (trimming leaves line breaks alone);
    // the pattern's "$" already looks past one final line break, and "every weekday" and
    // "... when done" must not stop recurring because of it either.
    QString rule = Text::trimmed(withoutFinalLineBreak(Text::lowerDefault(raw)));
    rule.remove(u"when done"_s);
    rule = Text::trimmed(rule);

    if (rule == u"every weekday"_s)
        return nextWeekday(anchor, context);

    const Text::IcuRegex::Match match = rulePattern().find(rule);
    if (!match.hasMatch())
        return std::nullopt;

    const qint64 interval = parseInterval(match, rule);
    const std::optional<QString> onClause = parseOnClause(match, rule);
    const QString unit = match.captured(rule, 2);
    const QTimeZone &zone = context.zone;
    const QDateTime local = anchor.toTimeZone(zone);

    if (unit == u"day"_s)
        return plusDays(local, interval, zone);

    if (unit == u"week"_s) {
        qint64 days = 0;
        if (const std::optional<int> target = onClause ? parseWeekday(*onClause) : std::nullopt) {
            int ahead = (*target - ruleWeekday(local.date()) + 7) % 7;
            if (ahead == 0)
                ahead = 7;
            if (__builtin_sub_overflow(interval, qint64(1), &days)
                || __builtin_mul_overflow(days, qint64(7), &days)
                || __builtin_add_overflow(days, qint64(ahead), &days))
                return std::nullopt;
        } else if (__builtin_mul_overflow(interval, qint64(7), &days)) {
            return std::nullopt;
        }
        return plusDays(local, days, zone);
    }

    if (unit == u"month"_s) {
        const std::optional<qint64> dayOfMonth
            = onClause ? parseDayOfMonth(*onClause) : std::nullopt;
        if (!dayOfMonth)
            return plusMonths(local, interval, zone);
        const std::optional<QDate> first = firstOfMonthAfter(local.date(), interval);
        if (!first)
            return std::nullopt;
        // Day 0 and below count back from the month's start, like a calendar would.
        const qint64 day = std::min<qint64>(*dayOfMonth, first->daysInMonth());
        qint64 offset = 0;
        if (__builtin_sub_overflow(day, qint64(1), &offset))
            return std::nullopt;
        const std::optional<QDate> date = addDays(*first, offset);
        if (!date)
            return std::nullopt;
        const QDateTime start = context.startOfDay(*date);
        if (!start.isValid())
            return std::nullopt;
        return start;
    }

    // "year": an on clause says nothing here.
    qint64 months = 0;
    if (__builtin_mul_overflow(interval, qint64(12), &months))
        return std::nullopt;
    return plusMonths(local, months, zone);
}

} // namespace Quorrel
