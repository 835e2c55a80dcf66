/*
 * Runs Quorrel's capture syntax on short texts and compares the result: priority shortcuts such as
 * !h become emoji, and a date word after a date emoji becomes an ISO day. Qt Test calls each _data
 * slot first to fill a table, then the slot of the same name once for each row. Two of the tables
 * repeat their rows for each zone that zones() returns, with the clock set to the same local
 * Friday, so one expected date serves them all. The third table fixes the instant instead and lets
 * the zone decide which day is today.
 */
#include <QObject>
#include <QTest>

#include "model/capturesyntax.h"
#include "testlib/testmain.h"
#include "testlib/testzones.h"

using namespace Qt::StringLiterals;
using Quorrel::DateContext;
namespace Capture = Quorrel::CaptureSyntax;

namespace {

using Quorrel::Test::zones;

// Friday 2024-05-10, 15:00 in the given zone.
DateContext fridayAfternoon(const QByteArray &zone)
{
    // The zone serves twice, to place 15:00 on the clock and as the context's own zone. With two
    // different zones the local day could slip to 9 or 11 May and the expected dates would no
    // longer hold.
    const QTimeZone tz(zone);
    return DateContext::at(QDateTime(QDate(2024, 5, 10), QTime(15, 0), tz), tz);
}

} // namespace

class CaptureSyntaxTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void applyCaptureSyntax_data();
    void applyCaptureSyntax();
    void todayIsTheDayInTheContextZone_data();
    void todayIsTheDayInTheContextZone();
    void naturalDate_data();
    void naturalDate();
};

// Dates count from Friday 2024-05-10. A weekday means its next occurrence after today, so sat is
// the 11th, mon the 13th and thurs the 16th, while fri skips today and gives the 17th, the same
// day as next week. A row whose text and expected value are equal shows input that must pass
// through untouched.
void CaptureSyntaxTest::applyCaptureSyntax_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // A shortcut needs nothing before it, as a!h shows, but it must end where the word ends: a
    // letter of whatever script, a digit, an underscore or a combining mark right after it leaves
    // the text alone, while a comma does not. So !h gives ⏫, !hh gives 🔺 and !hhh stays as typed.
    const QList<std::tuple<const char *, QString, QString>> rows {
        { "shortcut and date", u"Call mom !h 📅 tomorrow"_s, u"Call mom ⏫ 📅 2024-05-11"_s },
        { "no space added", u"Pay rent !h"_s, u"Pay rent ⏫"_s },
        { "!highest", u"!highest"_s, u"🔺"_s },
        { "!hh", u"!hh"_s, u"🔺"_s },
        { "!HIGH", u"!HIGH"_s, u"⏫"_s },
        { "!h", u"!h"_s, u"⏫"_s },
        { "!medium", u"!medium"_s, u"🔼"_s },
        { "!med", u"!med"_s, u"🔼"_s },
        { "!m", u"!M"_s, u"🔼"_s },
        { "!lowest", u"!lowest"_s, u"⏬"_s },
        { "!ll", u"!ll"_s, u"⏬"_s },
        { "!low", u"!Low"_s, u"🔽"_s },
        { "!l", u"!l"_s, u"🔽"_s },
        { "!hhh unchanged", u"!hhh"_s, u"!hhh"_s },
        { "!mx unchanged", u"!mx"_s, u"!mx"_s },
        { "!h followed by a digit", u"!h1"_s, u"!h1"_s },
        { "!h followed by underscore", u"!h_"_s, u"!h_"_s },
        { "!h followed by a letter of another script", u"!hé"_s, u"!hé"_s },
        { "!h followed by a combining mark", u"!h\u0301"_s, u"!h\u0301"_s },
        { "punctuation ends a shortcut", u"!h,"_s, u"⏫,"_s },
        { "nothing needed before !", u"a!h"_s, u"a⏫"_s },
        { "every shortcut replaced", u"!m and !l"_s, u"🔼 and 🔽"_s },
        { "friday is next friday", u"📅 fri"_s, u"📅 2024-05-17"_s },
        { "monday", u"📅 mon"_s, u"📅 2024-05-13"_s },
        { "sunday capitalised", u"📅 Sunday"_s, u"📅 2024-05-12"_s },
        { "saturday is tomorrow", u"📅 sat"_s, u"📅 2024-05-11"_s },
        { "tues", u"📅 TUES"_s, u"📅 2024-05-14"_s },
        { "wednesday", u"📅 wednesday"_s, u"📅 2024-05-15"_s },
        { "thurs", u"📅 thurs"_s, u"📅 2024-05-16"_s },
        { "next week", u"⏳ next week"_s, u"⏳ 2024-05-17"_s },
        { "Next Week", u"📅 Next Week"_s, u"📅 2024-05-17"_s },
        { "start today", u"🛫 today"_s, u"🛫 2024-05-10"_s },
        { "white space collapses", u"📅   tmrw"_s, u"📅 2024-05-11"_s },
        { "ideographic space", u"📅\u3000today"_s, u"📅 2024-05-10"_s },
        { "two signifiers", u"📅 today ⏳ tomorrow"_s, u"📅 2024-05-10 ⏳ 2024-05-11"_s },
        { "same signifier twice", u"📅 today x 📅 mon"_s, u"📅 2024-05-10 x 📅 2024-05-13"_s },
        { "apostrophe ends the word", u"📅 today's call"_s, u"📅 2024-05-10's call"_s },
        { "written date unchanged", u"📅 2024-05-01"_s, u"📅 2024-05-01"_s },
        { "longer word unchanged", u"📅 tomorrowland"_s, u"📅 tomorrowland"_s },
        { "next alone unchanged", u"📅 next"_s, u"📅 next"_s },
        { "tomorrow week unchanged", u"📅 tomorrow week"_s, u"📅 tomorrow week"_s },
        { "next weekend unchanged", u"📅 next weekend"_s, u"📅 next weekend"_s },
        { "weekday then weekly unchanged", u"📅 fri weekly"_s, u"📅 fri weekly"_s },
        { "today then weekly unchanged", u"📅 today weekly"_s, u"📅 today weekly"_s },
        { "weekday then weekday unchanged", u"📅 fri weekday"_s, u"📅 fri weekday"_s },
        { "today then week unchanged", u"📅 today week"_s, u"📅 today week"_s },
        { "next week then a word", u"📅 next week ends"_s, u"📅 2024-05-17 ends"_s },
        { "no space unchanged", u"📅tomorrow"_s, u"📅tomorrow"_s },
        { "done not expanded", u"✅ today"_s, u"✅ today"_s },
        { "emoji variant not expanded", u"📅\uFE0F today"_s, u"📅\uFE0F today"_s },
        { "plain text unchanged", u"Buy milk"_s, u"Buy milk"_s },
    };
    // The zone goes into the row's name so that a failure tells in which zone it happened, and so
    // that the same case keeps a distinct name in each zone.
    for (const QByteArray &zone : zones()) {
        for (const auto &[name, text, expected] : rows)
            QTest::addRow("%s | %s", zone.constData(), name) << zone << text << expected;
    }
}

void CaptureSyntaxTest::applyCaptureSyntax()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    // QTEST fetches the expected column itself, which is why no QFETCH for it stands above.
    QTEST(Capture::applyCaptureSyntax(text, fridayAfternoon(zone)), "expected");
}

void CaptureSyntaxTest::todayIsTheDayInTheContextZone_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // One instant, three local clocks: 02:00 on Saturday in UTC, 04:00 on Saturday in Berlin and
    // 22:00 on Friday in New York. Where it is already Saturday, sat means a week later, the 18th;
    // in New York it is still tomorrow, the 11th.
    const QDateTime utcNight(QDate(2024, 5, 11), QTime(2, 0), QTimeZone::utc());
    QTest::newRow("UTC: already Saturday")
        << utcNight << QByteArray("UTC") << u"📅 today ⏳ sat"_s << u"📅 2024-05-11 ⏳ 2024-05-18"_s;
    QTest::newRow("Berlin: already Saturday")
        << utcNight << QByteArray("Europe/Berlin") << u"📅 today ⏳ sat"_s
        << u"📅 2024-05-11 ⏳ 2024-05-18"_s;
    QTest::newRow("New York: still Friday") << utcNight << QByteArray("America/New_York")
                                            << u"📅 today ⏳ sat"_s << u"📅 2024-05-10 ⏳ 2024-05-11"_s;
    // Santiago skips from 00:00 to 01:00 on 2024-09-08.
    const QTimeZone santiago("America/Santiago");
    // From noon on the 7th, tomorrow is the day whose first moment is 01:00. Its date must still
    // come out as the 8th, and next week, seven days on, as the 14th.
    QTest::newRow("day without midnight")
        << QDateTime(QDate(2024, 9, 7), QTime(12, 0), santiago) << QByteArray("America/Santiago")
        << u"📅 tomorrow ⏳ next week"_s << u"📅 2024-09-08 ⏳ 2024-09-14"_s;
}

void CaptureSyntaxTest::todayIsTheDayInTheContextZone()
{
    QFETCH(QDateTime, now);
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    const QTimeZone tz(zone);
    // Stops the row here if the system doesn't know the zone, rather than letting it fail later
    // with a puzzling date.
    QVERIFY(tz.isValid());
    QTEST(Capture::applyCaptureSyntax(text, DateContext::at(now, tz)), "expected");
}

void CaptureSyntaxTest::naturalDate_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("expected"); // start of that day; "none"

    // Case and outer spaces don't matter, but the words of next week must be one space apart. A
    // word that names no supported day, or a null string, gives no date.
    const QList<std::pair<QString, QString>> rows {
        { u" Today "_s, u"2024-05-10"_s },
        { u"TMRW"_s, u"2024-05-11"_s },
        { u"next week"_s, u"2024-05-17"_s },
        { u"next  week"_s, u"none"_s },
        { u"fri"_s, u"2024-05-17"_s },
        { u"thu"_s, u"2024-05-16"_s },
        { u"yesterday"_s, u"none"_s },
        { QString(), u"none"_s },
    };
    for (const QByteArray &zone : zones()) {
        for (const auto &[word, expected] : rows)
            QTest::addRow("%s | %s", zone.constData(), qPrintable(word))
                << zone << word << expected;
    }
}

void CaptureSyntaxTest::naturalDate()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, word);
    QFETCH(QString, expected);
    const DateContext context = fridayAfternoon(zone);
    const std::optional<QDateTime> date = Capture::naturalDate(word, context);
    // The rows without a date must leave here, since the checks below dereference the optional.
    if (expected == u"none"_s) {
        QVERIFY(!date);
        return;
    }
    QVERIFY(date);
    const QDate day = QDate::fromString(expected, u"yyyy-MM-dd"_s);
    // Compared with the context's own start of day and not with 00:00, because a day need not
    // begin at midnight in each zone. The line after it turns the moment back into the day's text,
    // which must be the one the row began with.
    QCOMPARE(*date, context.startOfDay(day));
    QCOMPARE(Capture::isoDayString(*date, context), expected);
}

QRL_TEST_MAIN(CaptureSyntaxTest)
#include "capturesyntaxtest.moc"
