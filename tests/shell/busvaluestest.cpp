// Values from the session bus read for an action's parameter: the text forms quorrel-cli
// sends and native bus values, and what is refused.
#include <QTimeZone>

#include "intents/runtime/intentruntimeerror.h"
#include "shell/busvalues.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// Only the type varies between rows. The name is “p” throughout, which refuses() expects as the
// subject of each error.
IntentParameter parameter(IntentValue::Type type)
{
    return { u"p"_s, type, u"P"_s, std::nullopt, QString(), true };
}

} // namespace

// The two larger tests share parameter() and now(): reads() takes a value in and writes it out
// again, refuses() checks the kind of error. A new value form needs a row in the first, a new
// limit one in the second.
class BusValuesTest : public QObject {
    Q_OBJECT

    const QTimeZone m_berlin { "Europe/Berlin" };
    // Clock and zone are fixed, so no result depends on the machine. Berlin is at UTC+2 on this
    // date, which is where the +02:00 in the expected values comes from.
    DateContext now() const
    {
        return DateContext::at(QDateTime(QDate(2024, 5, 1), QTime(12, 0), m_berlin), m_berlin);
    }

private Q_SLOTS:
    void reads_data()
    {
        using Type = IntentValue::Type;
        QTest::addColumn<IntentValue::Type>("type");
        QTest::addColumn<QVariant>("sent");
        // The value read, in the form BusValues::text() writes.
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << Type::text << QVariant(u"Buy milk"_s) << u"Buy milk"_s;
        // Words for a flag are read in any case and come out in one form, “true” or “false”.
        QTest::newRow("flag as text") << Type::flag << QVariant(u"False"_s) << u"false"_s;
        QTest::newRow("flag as yes") << Type::flag << QVariant(u"yes"_s) << u"true"_s;
        QTest::newRow("flag as boolean") << Type::flag << QVariant(true) << u"true"_s;
        QTest::newRow("priority by name") << Type::priority << QVariant(u"High"_s) << u"high"_s;
        // Numbers run from 1, the lowest, to 5, the highest, and may be sent as a number or as
        // text. 6 is among the refused values.
        QTest::newRow("priority by number") << Type::priority << QVariant(1) << u"lowest"_s;
        QTest::newRow("priority by number text")
            << Type::priority << QVariant(u"5"_s) << u"highest"_s;
        // A day alone starts in the program's zone, not UTC.
        QTest::newRow("date") << Type::dateTime << QVariant(u"2024-05-03"_s)
                              << u"2024-05-03T00:00:00+02:00"_s;
        // A stated offset is kept: Z stays Z and is not turned into 12:00+02:00.
        QTest::newRow("date and time with offset")
            << Type::dateTime << QVariant(u"2024-05-03T10:00:00Z"_s) << u"2024-05-03T10:00:00Z"_s;
        // With no offset the time is taken as local to the zone in now().
        QTest::newRow("date and time without offset")
            << Type::dateTime << QVariant(u"2024-05-03T10:00"_s) << u"2024-05-03T10:00:00+02:00"_s;
        // The text is split at commas, each item loses its outer spaces and empty items go, so
        // “home, errand,,” gives two.
        QTest::newRow("list as text")
            << Type::textList << QVariant(u"home, errand,,"_s) << u"home, errand"_s;
        // In a list sent as such, spaces inside an item stay: “b c” is one item.
        QTest::newRow("list as list")
            << Type::textList << QVariant(QStringList { u"a"_s, u"b c"_s }) << u"a, b c"_s;
        QTest::newRow("task id") << Type::taskEntity << QVariant(u"3F2A"_s) << u"3F2A"_s;
        QTest::newRow("list id") << Type::listEntity << QVariant(u"Projects/Plan.md"_s)
                                 << u"Projects/Plan.md"_s;
    }

    void reads()
    {
        QFETCH(IntentValue::Type, type);
        QFETCH(QVariant, sent);
        QFETCH(QString, expected);
        const IntentValue read = BusValues::read(parameter(type), sent, now());
        QCOMPARE(read.type(), type);
        QCOMPARE(BusValues::text(read), expected);
        // What text() writes reads back as the same value.
        QCOMPARE(BusValues::read(parameter(type), BusValues::text(read), now()), read);
    }

    void refuses_data()
    {
        using Type = IntentValue::Type;
        using Kind = IntentRuntimeError::Kind;
        QTest::addColumn<IntentValue::Type>("type");
        QTest::addColumn<QVariant>("sent");
        QTest::addColumn<IntentRuntimeError::Kind>("kind");
        // This row and the next two take one character from each range of controls: below U+0020,
        // U+007F itself, and U+0080 to U+009F.
        QTest::newRow("line feed in text")
            << Type::text << QVariant(u"a\nb"_s) << Kind::invalidValue;
        QTest::newRow("delete in text")
            << Type::text << QVariant(u"a\u007Fb"_s) << Kind::invalidValue;
        QTest::newRow("C1 control in text")
            << Type::text << QVariant(u"a\u009Bb"_s) << Kind::invalidValue;
        QTest::newRow("control in id")
            << Type::taskEntity << QVariant(u"a\tb"_s) << Kind::invalidValue;
        // Items are checked one by one, also when they arrive as a native list.
        QTest::newRow("control in list item")
            << Type::textList << QVariant(QStringList { u"a\rb"_s }) << Kind::invalidValue;
        QTest::newRow("flag word") << Type::flag << QVariant(u"maybe"_s) << Kind::invalidValue;
        QTest::newRow("priority word")
            << Type::priority << QVariant(u"urgent"_s) << Kind::invalidValue;
        // A number is an accepted form for a priority, so 6 is an invalid value and not a wrong
        // type.
        QTest::newRow("priority 6") << Type::priority << QVariant(6) << Kind::invalidValue;
        QTest::newRow("date word")
            << Type::dateTime << QVariant(u"tomorrow"_s) << Kind::invalidValue;
        // Numbers and booleans are not turned into text, although QVariant could convert them.
        QTest::newRow("number as text") << Type::text << QVariant(3) << Kind::wrongType;
        QTest::newRow("boolean as id") << Type::taskEntity << QVariant(true) << Kind::wrongType;
    }

    void refuses()
    {
        QFETCH(IntentValue::Type, type);
        QFETCH(QVariant, sent);
        QFETCH(IntentRuntimeError::Kind, kind);
        try {
            BusValues::read(parameter(type), sent, now());
            // Reached only when read() returns without throwing, and then the row fails.
            QFAIL("read");
        } catch (const IntentRuntimeError &error) {
            QCOMPARE(error.kind(), kind);
            // The error has to name the parameter, so a caller who set several can tell which was
            // refused.
            QCOMPARE(error.subject(), u"p"_s);
        }
    }

    void echoesAShortPrefix_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("echoed");
        // Sixty is the longest text echoed unchanged; one character more brings the cut and the
        // ellipsis.
        const QString sixty = QString(60, u'a');
        QTest::newRow("short") << u"Make me a sandwich"_s << u"Make me a sandwich"_s;
        QTest::newRow("exactly the prefix") << sixty << sixty;
        QTest::newRow("long") << sixty + QString(10'000'000, u'b') << sixty + u'…';
        // A character is never split, not even an emoji across the cut.
        QTest::newRow("emoji across the cut")
            << QString(59, u'a') + u"👍🏽 and more"_s << QString(59, u'a') + u'…';
        // The letter would still fit as the 60th unit, but its mark would be the 61st, so both go.
        QTest::newRow("combining mark across the cut")
            << QString(59, u'a') + u"é and more"_s << QString(59, u'a') + u'…';
    }

    void echoesAShortPrefix()
    {
        QFETCH(QString, sent);
        // QTEST compares the result with the “echoed” column of the current row, so that column
        // needs no QFETCH.
        QTEST(BusValues::echo(sent), "echoed");
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::BusValuesTest)
#include "busvaluestest.moc"
