/*
 * Checks that the five priority levels agree in all their forms: enum value, raw number 1 to 5,
 * emoji and JSON number. Each level is taken to its raw value and JSON and back again, and the
 * numbers just outside the range must be refused. Ordering follows the raw values, from lowest to
 * highest. Failed decoding must report both what went wrong and the path that the caller passed
 * in.
 */
#include <algorithm>

#include <QJsonValue>

#include "model/priority.h"
#include "model/text.h"
#include "testlib/testmain.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Quorrel::Priority::Level)
Q_DECLARE_METATYPE(Quorrel::JsonDecodeError::Kind)

class PriorityTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void levels_data();
    void levels();
    void fromRawValueRejectsOutOfRange_data();
    void fromRawValueRejectsOutOfRange();
    void ordering();
    void decodesJson();
    void rejectsJson_data();
    void rejectsJson();
};

void PriorityTest::levels_data()
{
    // The raw values are also what toJson() writes, so changing one would change how stored
    // priorities are read.
    QTest::addColumn<Priority::Level>("level");
    QTest::addColumn<int>("rawValue");
    QTest::addColumn<QString>("emoji");
    QTest::newRow("lowest") << Priority::lowest << 1 << u"\u23EC"_s;
    // This emoji lies outside the basic plane and takes two UTF-16 units, which is why levels()
    // counts code points with toUcs4() and not with size().
    QTest::newRow("low") << Priority::low << 2 << u"\U0001F53D"_s;
    QTest::newRow("medium") << Priority::medium << 3 << u"\U0001F53C"_s;
    QTest::newRow("high") << Priority::high << 4 << u"\u23EB"_s;
    QTest::newRow("highest") << Priority::highest << 5 << u"\U0001F53A"_s;
}

void PriorityTest::levels()
{
    QFETCH(Priority::Level, level);
    QFETCH(int, rawValue);
    QFETCH(QString, emoji);

    const Priority priority(level);
    QCOMPARE(priority.rawValue(), rawValue);
    QCOMPARE(Priority::fromRawValue(rawValue), std::optional(priority));
    QCOMPARE(priority.emoji(), emoji);
    // One code point, no variation selector.
    QCOMPARE(emoji.toUcs4().size(), 1);
    QCOMPARE(priority.toJson(), QJsonValue(rawValue));
    QCOMPARE(Priority::fromJson(priority.toJson()), std::optional(priority));
}

void PriorityTest::fromRawValueRejectsOutOfRange_data()
{
    QTest::addColumn<int>("rawValue");
    // 0 and 6 are the nearest neighbours of the valid range 1 to 5.
    QTest::newRow("0") << 0;
    QTest::newRow("6") << 6;
    QTest::newRow("-3") << -3;
}

void PriorityTest::fromRawValueRejectsOutOfRange()
{
    QFETCH(int, rawValue);
    QCOMPARE(Priority::fromRawValue(rawValue), std::nullopt);
}

void PriorityTest::ordering()
{
    // The right-hand side is a bare Level, so these lines also show that a Priority compares with
    // one without being wrapped.
    QVERIFY(Priority(Priority::medium) < Priority::high);
    QVERIFY(Priority(Priority::highest) > Priority::high);
    QVERIFY(Priority(Priority::low) <= Priority::low);
    QVERIFY(Priority(Priority::low) >= Priority::lowest);
    QVERIFY(!(Priority(Priority::lowest) > Priority::low));

    // Holds each level once, out of order. Sorting it must give allCases() exactly, which pins
    // that list as complete, ascending and free of duplicates.
    QList<Priority> shuffled { Priority::high, Priority::lowest, Priority::highest,
        Priority::medium, Priority::low };
    std::sort(shuffled.begin(), shuffled.end());
    const auto all = Priority::allCases();
    QCOMPARE(shuffled, QList<Priority>(all.begin(), all.end()));
    QCOMPARE(all.front(), Priority::lowest);
    QCOMPARE(all.back(), Priority::highest);
}

void PriorityTest::decodesJson()
{
    QCOMPARE(Priority::fromJson(QJsonValue(1)), std::optional(Priority(Priority::lowest)));
    // A whole number written as a double is accepted; a fraction such as 2.5 is refused in
    // rejectsJson().
    QCOMPARE(Priority::fromJson(QJsonValue(5.0)), std::optional(Priority(Priority::highest)));
}

void PriorityTest::rejectsJson_data()
{
    QTest::addColumn<QJsonValue>("json");
    QTest::addColumn<JsonDecodeError::Kind>("kind");
    // A number that is no level is dataCorrupted, while a value that is not a number is
    // typeMismatch. Neither may pass as a missing priority.
    QTest::newRow("7 is no priority and no absence")
        << QJsonValue(7) << JsonDecodeError::Kind::dataCorrupted;
    QTest::newRow("0") << QJsonValue(0) << JsonDecodeError::Kind::dataCorrupted;
    QTest::newRow("fraction") << QJsonValue(2.5) << JsonDecodeError::Kind::dataCorrupted;
    // The text is not converted, though 3 as a number would be medium.
    QTest::newRow("string") << QJsonValue(u"3"_s) << JsonDecodeError::Kind::typeMismatch;
    QTest::newRow("bool") << QJsonValue(true) << JsonDecodeError::Kind::typeMismatch;
}

void PriorityTest::rejectsJson()
{
    QFETCH(QJsonValue, json);
    QFETCH(JsonDecodeError::Kind, kind);
    JsonDecodeError error;
    // The path is handed in by the caller and must come back in the error unchanged.
    QCOMPARE(Priority::fromJson(json, &error, u"priority"_s), std::nullopt);
    QCOMPARE(error.kind, kind);
    QCOMPARE(error.path, u"priority"_s);
}

QRL_TEST_MAIN(PriorityTest)
#include "prioritytest.moc"
