/*
 * Checks how a recurrence rule written as text is turned into the next date after an anchor, and
 * how the rule itself is compared, hashed and stored as JSON. Tables of rule, anchor and expected
 * result are written as wall-clock text; local() turns an anchor into a date in the zone under
 * test, nextDate() works on it with a context for that zone, and show() turns the result back into
 * text. Further tables cover zones whose clocks skip midnight and the two parsers for weekdays and
 * month days. Most rules keep the time of day, while a readable month day moves to the start of
 * its day.
 */
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QTest>

#include "model/recurrencerule.h"
#include "testlib/testmain.h"
#include "testlib/testzones.h"

using namespace Qt::StringLiterals;
using Quorrel::DateContext;
using Quorrel::RecurrenceRule;

namespace {

using Quorrel::Test::zones;

// "yyyy-MM-dd HH:mm" as wall-clock time in `zone`.
QDateTime local(const QString &text, const QTimeZone &zone)
{
    // The text has fixed positions: in "2024-05-10 09:30" the first 10 characters are the date,
    // and the time starts at index 11, after the space.
    const QDate day = QDate::fromString(text.left(10), u"yyyy-MM-dd"_s);
    const QTime time = QTime::fromString(text.mid(11), u"HH:mm"_s);
    return QDateTime(day, time, zone);
}

// A missing result becomes "none", so dates and refusals can share one text column and a failing
// row prints something readable.
QString show(const std::optional<QDateTime> &value, const QTimeZone &zone)
{
    return value ? value->toTimeZone(zone).toString(u"yyyy-MM-dd HH:mm"_s) : u"none"_s;
}

// The context's present moment is always 15:00 on 2024-05-10. The rows use anchors in other months
// and years and still count from the anchor, so the result must not depend on this moment.
DateContext contextIn(const QTimeZone &zone)
{
    return DateContext::at(QDateTime(QDate(2024, 5, 10), QTime(15, 0), zone), zone);
}

} // namespace

class RecurrenceRuleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nextDate_data();
    void nextDate();
    void nextDateReckonsInTheContextZone_data();
    void nextDateReckonsInTheContextZone();
    void monthDayStartsAtTheZoneFirstInstant();
    void nextTimeInAGapMovesPastIt_data();
    void nextTimeInAGapMovesPastIt();
    void parseWeekday_data();
    void parseWeekday();
    void parseDayOfMonth_data();
    void parseDayOfMonth();
    void equalityAndHash();
    void json_data();
    void json();
};

// Runs every row in each zone that zones() gives, so an expected time has to hold as wall-clock
// time in all of them. That is why a day must be a calendar day and not 24 hours: in New York, 24
// hours after 09:30 on 2024-03-09 is 10:30, but the row expects 09:30.
void RecurrenceRuleTest::nextDate_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QString>("expected");

    // One rule with its anchor and result, independent of the zone; the loop at the end combines
    // it with the zones.
    struct Row {
        const char *name;
        // Case, surrounding white space and a "when done" before or after the rule make no
        // difference, and a carriage return counts as white space. Other text after a plain rule,
        // such as a tag, makes the whole rule unreadable. A count that cannot be read, like
        // other-script digits or 9223372036854775808 (one more than qint64 holds), counts as 1.
        QString rule;
        // The results hang on the weekdays of these dates: 2024-05-08 is a Wednesday, 05-10 a
        // Friday and 05-13 a Monday.
        QString anchor;
        // "none" stands both for a rule that is not understood and for a count that can be read
        // but is too large to lead to a date, such as 9223372036854775807 days.
        QString expected;
    };
    // With a weekday, the results fit the first such day strictly after the anchor plus count
    // minus one weeks. From Monday 05-13, "every 2 weeks on fri" takes Friday 05-17 and adds one
    // week: 05-24. With a count of 0 a week is taken off, so from Wednesday 05-08 Monday 05-13
    // becomes 05-06. Month days count from the start of the target month and are cut at its end:
    // from March, the 31st gives 04-30, the 0th 03-31 and -1 gives 03-30. An "on" clause that
    // cannot be read is dropped, leaving the plain week or month.
    const QList<Row> rows {
        { "day", u"every day"_s, u"2024-05-10 09:30"_s, u"2024-05-11 09:30"_s },
        { "3 days", u"every 3 days"_s, u"2024-05-10 09:30"_s, u"2024-05-13 09:30"_s },
        { "0 days is the anchor", u"every 0 days"_s, u"2024-05-10 09:30"_s, u"2024-05-10 09:30"_s },
        { "day across spring DST (US)", u"every day"_s, u"2024-03-09 09:30"_s,
            u"2024-03-10 09:30"_s },
        { "day across spring DST (EU)", u"every day"_s, u"2024-03-30 09:30"_s,
            u"2024-03-31 09:30"_s },
        { "day across autumn DST (EU)", u"every day"_s, u"2024-10-26 23:30"_s,
            u"2024-10-27 23:30"_s },
        { "case and when done", u"Every Week When Done"_s, u"2024-05-10 08:00"_s,
            u"2024-05-17 08:00"_s },
        { "when done first", u"when done every 2 days"_s, u"2024-05-10 08:00"_s,
            u"2024-05-12 08:00"_s },
        { "surrounding spaces", u"  every day  "_s, u"2024-05-10 08:00"_s, u"2024-05-11 08:00"_s },
        { "CR at the end", u"every day\r"_s, u"2024-05-10 08:00"_s, u"2024-05-11 08:00"_s },
        { "weekday with CR", u"every weekday\r"_s, u"2024-05-10 08:00"_s, u"2024-05-13 08:00"_s },
        { "when done with CR", u"every day when done\r"_s, u"2024-05-10 08:00"_s,
            u"2024-05-11 08:00"_s },
        { "CR between words is white space", u"every\rday"_s, u"2024-05-10 08:00"_s,
            u"2024-05-11 08:00"_s },
        { "CR after on clause", u"every week on monday\r"_s, u"2024-05-08 08:00"_s,
            u"2024-05-13 08:00"_s },
        { "on monday from wednesday", u"every week on monday"_s, u"2024-05-08 10:00"_s,
            u"2024-05-13 10:00"_s },
        { "on monday from monday", u"every week on monday"_s, u"2024-05-13 10:00"_s,
            u"2024-05-20 10:00"_s },
        { "2 weeks on fri", u"every 2 weeks on fri"_s, u"2024-05-13 10:00"_s,
            u"2024-05-24 10:00"_s },
        { "0 weeks on monday goes back", u"every 0 weeks on monday"_s, u"2024-05-08 10:00"_s,
            u"2024-05-06 10:00"_s },
        { "on someday", u"every week on someday"_s, u"2024-05-08 10:00"_s, u"2024-05-15 10:00"_s },
        { "on monday and friday", u"every week on monday and friday"_s, u"2024-05-08 10:00"_s,
            u"2024-05-15 10:00"_s },
        { "month on the 31st in February", u"every month on the 31st"_s, u"2024-01-15 10:00"_s,
            u"2024-02-29 00:00"_s },
        { "month on the 31st in April", u"every month on the 31st"_s, u"2024-03-20 10:00"_s,
            u"2024-04-30 00:00"_s },
        { "month on the 15th", u"every month on the 15th"_s, u"2024-01-31 10:00"_s,
            u"2024-02-15 00:00"_s },
        { "2 months on 1st", u"every 2 months on 1st"_s, u"2024-11-20 10:00"_s,
            u"2025-01-01 00:00"_s },
        { "month on the 0th", u"every month on the 0th"_s, u"2024-03-20 10:00"_s,
            u"2024-03-31 00:00"_s },
        { "month on -1", u"every month on -1"_s, u"2024-03-20 10:00"_s, u"2024-03-30 00:00"_s },
        { "month clamps", u"every month"_s, u"2024-01-31 10:00"_s, u"2024-02-29 10:00"_s },
        { "month on the last", u"every month on the last"_s, u"2024-01-15 10:00"_s,
            u"2024-02-15 10:00"_s },
        { "month day too large to read", u"every month on 99999999999999999999"_s,
            u"2024-01-15 10:00"_s, u"2024-02-15 10:00"_s },
        { "year from leap day", u"every year"_s, u"2024-02-29 07:00"_s, u"2025-02-28 07:00"_s },
        { "year ignores on clause", u"every year on march 3"_s, u"2024-05-10 07:00"_s,
            u"2025-05-10 07:00"_s },
        { "4 years from leap day", u"every 4 years"_s, u"2024-02-29 07:00"_s,
            u"2028-02-29 07:00"_s },
        { "weekday from friday", u"every weekday"_s, u"2024-05-10 09:00"_s, u"2024-05-13 09:00"_s },
        { "weekday from tuesday", u"every weekday"_s, u"2024-05-14 09:00"_s,
            u"2024-05-15 09:00"_s },
        { "weekday from saturday", u"every weekday"_s, u"2024-05-11 09:00"_s,
            u"2024-05-13 09:00"_s },
        { "weekday from sunday", u"every weekday"_s, u"2024-05-12 09:00"_s, u"2024-05-13 09:00"_s },
        { "weekday when done", u"Every Weekday when done"_s, u"2024-05-10 09:00"_s,
            u"2024-05-13 09:00"_s },
        { "plural days", u"every days"_s, u"2024-05-10 09:00"_s, u"2024-05-11 09:00"_s },
        { "plural weeks", u"every weeks"_s, u"2024-05-10 09:00"_s, u"2024-05-17 09:00"_s },
        { "no space before unit", u"every 2days"_s, u"2024-05-10 09:00"_s, u"2024-05-12 09:00"_s },
        { "other-script digits count as 1", u"every \u0663 days"_s, u"2024-05-10 09:00"_s,
            u"2024-05-11 09:00"_s },
        { "interval too large to read counts as 1", u"every 9223372036854775808 days"_s,
            u"2024-05-10 09:00"_s, u"2024-05-11 09:00"_s },
        { "many days", u"every 100000 days"_s, u"2024-05-10 09:00"_s, u"2298-02-23 09:00"_s },
        { "huge day count", u"every 9223372036854775807 days"_s, u"2024-05-10 09:00"_s, u"none"_s },
        { "huge week count", u"every 9223372036854775807 weeks"_s, u"2024-05-10 09:00"_s,
            u"none"_s },
        { "huge weekday count", u"every 9223372036854775807 weeks on monday"_s,
            u"2024-05-10 09:00"_s, u"none"_s },
        { "huge month count", u"every 9223372036854775807 months"_s, u"2024-05-10 09:00"_s,
            u"none"_s },
        { "huge month-day count", u"every 99999999999 months on the 3rd"_s, u"2024-05-10 09:00"_s,
            u"none"_s },
        { "huge year count", u"every 9223372036854775807 years"_s, u"2024-05-10 09:00"_s,
            u"none"_s },
        { "lowest month day", u"every month on -9223372036854775808"_s, u"2024-05-10 09:00"_s,
            u"none"_s },
        { "no space after every", u"every2 days"_s, u"2024-05-10 09:00"_s, u"none"_s },
        { "each week", u"each week"_s, u"2024-05-10 09:00"_s, u"none"_s },
        { "fortnight", u"every fortnight"_s, u"2024-05-10 09:00"_s, u"none"_s },
        { "trailing tag", u"every day #home"_s, u"2024-05-10 09:00"_s, u"none"_s },
        { "empty", QString(), u"2024-05-10 09:00"_s, u"none"_s },
    };
    // The zone is part of the row's name, so a failure tells in which zone the rule went wrong.
    for (const QByteArray &zone : zones()) {
        for (const Row &row : rows)
            QTest::addRow("%s | %s", zone.constData(), row.name)
                << zone << row.rule << row.anchor << row.expected;
    }
}

void RecurrenceRuleTest::nextDate()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, rule);
    QFETCH(QString, anchor);
    QFETCH(QString, expected);

    const QTimeZone tz(zone);
    // Stops with a clear failure if the system's zone data lacks this zone, before any date is
    // reckoned with it.
    QVERIFY(tz.isValid());
    const std::optional<QDateTime> next
        = RecurrenceRule { rule }.nextDate(local(anchor, tz), contextIn(tz));
    QCOMPARE(show(next, tz), expected);
}

// The anchor is one instant; its calendar day, weekday and time of day are those of the
// context's zone, not of the zone the anchor happens to be expressed in.
void RecurrenceRuleTest::nextDateReckonsInTheContextZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("expected");

    // Anchor: 2024-05-10 23:30 UTC, a Friday in UTC and New York, a Saturday in Berlin.
    QTest::newRow("UTC weekday") << QByteArray("UTC") << u"every weekday"_s
                                 << u"2024-05-13 23:30"_s;
    // In Berlin the anchor reads 01:30 on Saturday 05-11. The next weekday is Monday 05-13, and
    // the result keeps Berlin's 01:30, not the 23:30 of UTC.
    QTest::newRow("Berlin weekday")
        << QByteArray("Europe/Berlin") << u"every weekday"_s << u"2024-05-13 01:30"_s;
    // Here the anchor reads 19:30 on Friday, so the weekend is skipped and that time is kept.
    QTest::newRow("New York weekday")
        << QByteArray("America/New_York") << u"every weekday"_s << u"2024-05-13 19:30"_s;
    // Still Friday in UTC, so the Saturday wanted is the very next day.
    QTest::newRow("UTC on saturday")
        << QByteArray("UTC") << u"every week on saturday"_s << u"2024-05-11 23:30"_s;
    // Already Saturday in Berlin. The anchor's own day does not count, so the result is a week
    // later than in UTC.
    QTest::newRow("Berlin on saturday")
        << QByteArray("Europe/Berlin") << u"every week on saturday"_s << u"2024-05-18 01:30"_s;
    // The three month-day rows show the same text but are three different instants, as each is the
    // start of 1 June in its own zone.
    QTest::newRow("UTC month day")
        << QByteArray("UTC") << u"every month on the 1st"_s << u"2024-06-01 00:00"_s;
    QTest::newRow("Berlin month day")
        << QByteArray("Europe/Berlin") << u"every month on the 1st"_s << u"2024-06-01 00:00"_s;
    QTest::newRow("New York month day")
        << QByteArray("America/New_York") << u"every month on the 1st"_s << u"2024-06-01 00:00"_s;
}

void RecurrenceRuleTest::nextDateReckonsInTheContextZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, rule);
    QFETCH(QString, expected);

    const QTimeZone tz(zone);
    // Kept in UTC whatever the context's zone is; converting it here would hide a nextDate() that
    // reads the day from the anchor's own zone.
    const QDateTime anchor(QDate(2024, 5, 10), QTime(23, 30), QTimeZone::utc());
    QCOMPARE(show(RecurrenceRule { rule }.nextDate(anchor, contextIn(tz)), tz), expected);
}

// In Santiago clocks jump from 00:00 to 01:00 on 2024-09-08: the day starts at 01:00.
void RecurrenceRuleTest::monthDayStartsAtTheZoneFirstInstant()
{
    const QTimeZone tz("America/Santiago");
    QVERIFY(tz.isValid());
    // A month day asks for the first instant of the day, so the 12:00 of the anchor is dropped,
    // and a fixed 00:00 would name a time that does not exist here.
    const std::optional<QDateTime> next = RecurrenceRule { u"every month on the 8th"_s }.nextDate(
        QDateTime(QDate(2024, 8, 20), QTime(12, 0), tz), contextIn(tz));
    QCOMPARE(show(next, tz), u"2024-09-08 01:00"_s);
}

// Santiago skips 2024-09-08 00:00-01:00 (a Sunday), Cairo 2024-04-26 00:00-01:00 (a Friday,
// for the weekday rule).
void RecurrenceRuleTest::nextTimeInAGapMovesPastIt_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QString>("expected");

    const QByteArray santiago("America/Santiago");
    // One day after 09-07 00:00 would be the skipped 09-08 00:00; the result moves on by the
    // length of the gap to 01:00.
    QTest::newRow("day") << santiago << u"every day"_s << u"2024-09-07 00:00"_s
                         << u"2024-09-08 01:00"_s;
    // 00:30 becomes 01:30 and not 01:00: the time is shifted by the skipped hour, not cut to the
    // end of the gap.
    QTest::newRow("day, inside the gap")
        << santiago << u"every 2 days"_s << u"2024-09-06 00:30"_s << u"2024-09-08 01:30"_s;
    QTest::newRow("week") << santiago << u"every week"_s << u"2024-09-01 00:00"_s
                          << u"2024-09-08 01:00"_s;
    // From Wednesday 09-04 the next Sunday is 09-08; 00:15 is skipped there and becomes 01:15.
    QTest::newRow("week on a weekday")
        << santiago << u"every week on sunday"_s << u"2024-09-04 00:15"_s << u"2024-09-08 01:15"_s;
    QTest::newRow("month") << santiago << u"every month"_s << u"2024-08-08 00:00"_s
                           << u"2024-09-08 01:00"_s;
    QTest::newRow("year") << santiago << u"every year"_s << u"2023-09-08 00:00"_s
                          << u"2024-09-08 01:00"_s;
    // Santiago's gap falls on a Sunday, a day this rule does not land on, so a zone with a gap on
    // a working day is needed.
    QTest::newRow("weekday") << QByteArray("Africa/Cairo") << u"every weekday"_s
                             << u"2024-04-25 00:00"_s << u"2024-04-26 01:00"_s;
    // 01:00 is the first time that exists after the gap and must stay as it is; shifting it as
    // well would give 02:00.
    QTest::newRow("after the gap unchanged")
        << santiago << u"every day"_s << u"2024-09-07 01:00"_s << u"2024-09-08 01:00"_s;
}

void RecurrenceRuleTest::nextTimeInAGapMovesPastIt()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, rule);
    QFETCH(QString, anchor);
    QFETCH(QString, expected);

    const QTimeZone tz(zone);
    QVERIFY(tz.isValid());
    const QDateTime from = local(anchor, tz);
    // The anchor itself has to exist in the zone, otherwise the row would test a bad anchor and
    // not a result that falls in a gap.
    QVERIFY(from.isValid());
    QCOMPARE(show(RecurrenceRule { rule }.nextDate(from, contextIn(tz)), tz), expected);
}

void RecurrenceRuleTest::parseWeekday_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("weekday"); // 0: none

    // Days are numbered from Sunday as 1 to Saturday as 7, unlike QDate::dayOfWeek(), where Monday
    // is 1 and Sunday 7. The whole text has to be one of the known names once case and outer white
    // space are set aside, so "mo", "mondays" and two names together give nothing.
    const QList<std::pair<QString, int>> rows {
        { u"sunday"_s, 1 },
        { u"sun"_s, 1 },
        { u"monday"_s, 2 },
        { u"mon"_s, 2 },
        { u"tuesday"_s, 3 },
        { u"tue"_s, 3 },
        { u"tues"_s, 3 },
        { u"wednesday"_s, 4 },
        { u"wed"_s, 4 },
        { u"thursday"_s, 5 },
        { u"thu"_s, 5 },
        { u"thur"_s, 5 },
        { u"thurs"_s, 5 },
        { u"friday"_s, 6 },
        { u"fri"_s, 6 },
        { u"saturday"_s, 7 },
        { u"sat"_s, 7 },
        { u" Monday\t"_s, 2 },
        { u"FRI"_s, 6 },
        { u"monday and friday"_s, 0 },
        { u"mo"_s, 0 },
        { u"mondays"_s, 0 },
        { QString(), 0 },
    };
    // An empty text would leave the row without a usable name, so it is shown as <empty>.
    for (const auto &[text, weekday] : rows)
        QTest::addRow("%s", qPrintable(text.isEmpty() ? u"<empty>"_s : text)) << text << weekday;
}

void RecurrenceRuleTest::parseWeekday()
{
    QFETCH(QString, text);
    QFETCH(int, weekday);
    // 0 can stand for "no weekday" because the real numbers start at 1.
    QCOMPARE(RecurrenceRule::parseWeekday(text).value_or(0), weekday);
}

void RecurrenceRuleTest::parseDayOfMonth_data()
{
    QTest::addColumn<QString>("text");
    // A column of its own, since month days may be negative and no number is left over to mean
    // "not readable".
    QTest::addColumn<bool>("readable");
    QTest::addColumn<qint64>("day");

    QTest::newRow("the 1st") << u"the 1st"_s << true << qint64(1);
    QTest::newRow("1st") << u"1st"_s << true << qint64(1);
    QTest::newRow("the 22nd") << u"the 22nd"_s << true << qint64(22);
    QTest::newRow("3rd") << u"3rd"_s << true << qint64(3);
    QTest::newRow("15th") << u"15th"_s << true << qint64(15);
    QTest::newRow("15") << u"15"_s << true << qint64(15);
    QTest::newRow("upper case") << u"The 2ND"_s << true << qint64(2);
    QTest::newRow("signs") << u"+5"_s << true << qint64(5);
    QTest::newRow("negative") << u"-3"_s << true << qint64(-3);
    // The lowest qint64 has to be read without overflow, although nextDate() finds no date for it.
    QTest::newRow("lowest") << u"-9223372036854775808"_s << true
                            << std::numeric_limits<qint64>::min();
    // One above the largest qint64: refused, not wrapped round or cut to the limit.
    QTest::newRow("too large") << u"9223372036854775808"_s << false << qint64(0);
    // Not readable as a number, which is why "every month on the last" acts as a plain "every
    // month" in nextDate().
    QTest::newRow("last") << u"last"_s << false << qint64(0);
    QTest::newRow("blank") << u"   "_s << false << qint64(0);
    QTest::newRow("inner space") << u"1 5"_s << false << qint64(0);
    // Just the ASCII digits count, in line with the interval in nextDate().
    QTest::newRow("other-script digits") << u"\u0661\u0665"_s << false << qint64(0);
}

void RecurrenceRuleTest::parseDayOfMonth()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(qint64, day);
    const std::optional<qint64> parsed = RecurrenceRule::parseDayOfMonth(text);
    QCOMPARE(parsed.has_value(), readable);
    // Compared only for readable rows: the 0 in the others is a filler, and there is no parsed
    // value to dereference.
    if (readable)
        QCOMPARE(*parsed, day);
}

void RecurrenceRuleTest::equalityAndHash()
{
    const RecurrenceRule composed { u"caf\u00e9 day"_s };
    const RecurrenceRule decomposed { u"cafe\u0301 day"_s };
    QCOMPARE(composed, decomposed);
    // Both calls get the same seed, as equal rules need to hash alike only under one seed.
    QCOMPARE(qHash(composed, 7), qHash(decomposed, 7));

    // Equality looks at the text, not at the meaning: case and a trailing space set two rules
    // apart although nextDate() treats them alike.
    QVERIFY(RecurrenceRule { u"Every Week"_s } != RecurrenceRule { u"every week"_s });
    QVERIFY(RecurrenceRule { u"every week"_s } != RecurrenceRule { u"every week "_s });

    QSet<RecurrenceRule> set { composed, decomposed, RecurrenceRule { u"every day"_s } };
    // The composed and the decomposed text fall together into one entry, which needs both == and
    // qHash to agree.
    QCOMPARE(set.size(), 2);
}

void RecurrenceRuleTest::json_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    QTest::addColumn<QString>("raw");

    QTest::newRow("plain") << QByteArray(R"({"raw":"every week"})") << true << u"every week"_s;
    // The expected text is a null QString, which == treats as equal to the empty string that was
    // decoded.
    QTest::newRow("empty text") << QByteArray(R"({"raw":""})") << true << QString();
    QTest::newRow("extra key ignored")
        << QByteArray(R"({"raw":"every day","x":1})") << true << u"every day"_s;
    QTest::newRow("missing raw") << QByteArray(R"({"text":"every day"})") << false << QString();
    QTest::newRow("raw null") << QByteArray(R"({"raw":null})") << false << QString();
    QTest::newRow("raw number") << QByteArray(R"({"raw":7})") << false << QString();
    QTest::newRow("raw object") << QByteArray(R"({"raw":{"raw":"every day"}})") << false
                                << QString();
    // The string sits in an array because a QJsonDocument holds an object or an array at its top;
    // json() takes it out again.
    QTest::newRow("bare string") << QByteArray(R"(["every day"])") << false << QString();
}

void RecurrenceRuleTest::json()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    QFETCH(QString, raw);

    const QJsonDocument document = QJsonDocument::fromJson(json);
    // An object is decoded as it stands; from an array the first element is taken, so that
    // fromJson() can be given something that is not an object.
    const QJsonValue value = document.isObject() ? QJsonValue(document.object())
                                                 : QJsonValue(document.array().first());
    const std::optional<RecurrenceRule> rule = RecurrenceRule::fromJson(value);
    QCOMPARE(rule.has_value(), decodes);
    // Rows that must fail end here, since there is no rule to look into.
    if (!decodes)
        return;
    QCOMPARE(rule->raw, raw);
    const QJsonObject encoded = rule->toJson();
    // Only the rule's text is written, so the extra key of the "x" row is gone after one round
    // trip.
    QCOMPARE(encoded.keys(), QStringList { u"raw"_s });
    QCOMPARE(RecurrenceRule::fromJson(encoded), rule);
}

QRL_TEST_MAIN(RecurrenceRuleTest)
#include "recurrenceruletest.moc"
