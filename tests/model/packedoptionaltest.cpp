#include <QTimeZone>

#include "model/packedoptional.h"
#include "model/recurrencerule.h"
#include "testlib/testmain.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

using OptionalDate = std::optional<QDateTime>;
using OptionalText = std::optional<QString>;

Q_DECLARE_METATYPE(OptionalDate)
Q_DECLARE_METATYPE(OptionalText)

namespace {

const QDateTime noon(QDate(2024, 5, 10), QTime(12, 0), QTimeZone::utc());

// The packed form must answer every question exactly as std::optional does.
template <typename T> void compareLikeStdOptional(const QList<std::optional<T>> &values)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        for (qsizetype j = 0; j < values.size(); ++j) {
            const std::optional<T> &a = values[i];
            const std::optional<T> &b = values[j];
            const PackedOptional<T> packedA = a;
            const PackedOptional<T> packedB = b;
            const QByteArray where = QByteArray::number(i) + " vs " + QByteArray::number(j);
            QVERIFY2((packedA == packedB) == (a == b), where.constData());
            QVERIFY2((packedA == b) == (a == b), where.constData());
            QVERIFY2((a == packedB) == (a == b), where.constData());
            if (b)
                QVERIFY2((packedA == *b) == (a == *b), where.constData());
            QVERIFY2((packedA == std::nullopt) == !a, where.constData());
        }
    }
}

} // namespace

class PackedOptionalTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dateAbsentOrPresent_data();
    void dateAbsentOrPresent();
    void textAbsentOrPresent_data();
    void textAbsentOrPresent();
    void comparesLikeStdOptional();
    void emptyRecurrenceRuleIsPresent();
    void resetAndFallback();
    void movedFromStaysAsStdOptionalLeavesIt();
};

void PackedOptionalTest::dateAbsentOrPresent_data()
{
    QTest::addColumn<OptionalDate>("assigned");
    QTest::addColumn<OptionalDate>("held");

    QTest::newRow("nothing") << OptionalDate() << OptionalDate();
    QTest::newRow("a date") << OptionalDate(noon) << OptionalDate(noon);
    QTest::newRow("the epoch") << OptionalDate(QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()))
                               << OptionalDate(QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()));
    QTest::newRow("a date in a named zone")
        << OptionalDate(noon.toTimeZone(QTimeZone("Europe/Berlin")))
        << OptionalDate(noon.toTimeZone(QTimeZone("Europe/Berlin")));
    // No date field holds an invalid date as a value: it reads back as no date.
    QTest::newRow("an invalid date") << OptionalDate(QDateTime()) << OptionalDate();
    QTest::newRow("a time skipped by its zone")
        << OptionalDate(QDateTime(QDate(2024, 3, 31), QTime(2, 30), QTimeZone("Europe/Berlin")))
        << OptionalDate();
}

void PackedOptionalTest::dateAbsentOrPresent()
{
    QFETCH(OptionalDate, assigned);
    QFETCH(OptionalDate, held);

    PackedOptional<QDateTime> fromOptional = assigned;
    QCOMPARE(fromOptional.has_value(), held.has_value());
    QCOMPARE(bool(fromOptional), held.has_value());
    QCOMPARE(OptionalDate(fromOptional), held);
    if (assigned) {
        const PackedOptional<QDateTime> fromValue = *assigned;
        QCOMPARE(OptionalDate(fromValue), held);
    }
    fromOptional = std::nullopt;
    QVERIFY(!fromOptional);
}

void PackedOptionalTest::textAbsentOrPresent_data()
{
    QTest::addColumn<OptionalText>("assigned");

    QTest::newRow("nothing") << OptionalText();
    QTest::newRow("a text") << OptionalText(u"Errands"_s);
    QTest::newRow("the null text") << OptionalText(QString());
    QTest::newRow("an empty text") << OptionalText(u""_s);
    QTest::newRow("an empty text made at run time") << OptionalText(u"x"_s.left(0));
    QTest::newRow("a NUL character") << OptionalText(QString(QChar(u'\0')));
}

void PackedOptionalTest::textAbsentOrPresent()
{
    QFETCH(OptionalText, assigned);

    // Every text is a value, the empty and the null one too: only "nothing" is absent.
    const PackedOptional<QString> packed = assigned;
    QCOMPARE(packed.has_value(), assigned.has_value());
    QCOMPARE(OptionalText(packed), assigned);
    if (assigned) {
        QCOMPARE(*packed, *assigned);
        QCOMPARE(packed->isNull(), assigned->isNull());
        // A copy of a held text, given back, is still present.
        const PackedOptional<QString> again = QString(*packed);
        QVERIFY(again);
    }
}

void PackedOptionalTest::comparesLikeStdOptional()
{
    compareLikeStdOptional<QDateTime>(
        { std::nullopt, noon, noon.toTimeZone(QTimeZone("America/New_York")), noon.addSecs(1) });
    compareLikeStdOptional<QString>({ std::nullopt, QString(), u""_s, u"a"_s, u"b"_s });
    compareLikeStdOptional<RecurrenceRule>({ std::nullopt, RecurrenceRule {},
        RecurrenceRule { u"every day"_s }, RecurrenceRule { u"every week"_s } });
}

void PackedOptionalTest::emptyRecurrenceRuleIsPresent()
{
    PackedOptional<RecurrenceRule> rule;
    QVERIFY(!rule);
    rule = RecurrenceRule {};
    QVERIFY(rule);
    QCOMPARE(rule->raw, QString());
    rule = RecurrenceRule { u"every day"_s };
    QCOMPARE(rule->raw, u"every day"_s);
}

void PackedOptionalTest::resetAndFallback()
{
    PackedOptional<QDateTime> date = noon;
    QCOMPARE(date.value(), noon);
    QCOMPARE(date.value_or(QDateTime()), noon);
    date.reset();
    QVERIFY(!date.has_value());
    QCOMPARE(date.value_or(noon), noon);
    QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, date.value());

    PackedOptional<QString> text = u"a"_s;
    text.reset();
    QVERIFY(!text);
    QCOMPARE(text.value_or(u"b"_s), u"b"_s);
}

// A moved-from std::optional keeps whether it holds a value; a text moved out of the absence
// marker would otherwise be an empty one that is present.
void PackedOptionalTest::movedFromStaysAsStdOptionalLeavesIt()
{
    // Tasks are moved about in vectors as they are read: a move that may throw is a copy there.
    static_assert(std::is_nothrow_move_constructible_v<PackedOptional<QString>>);
    static_assert(std::is_nothrow_move_assignable_v<PackedOptional<QString>>);
    static_assert(std::is_nothrow_move_constructible_v<PackedOptional<QDateTime>>);

    PackedOptional<QString> absent;
    const PackedOptional<QString> taken = std::move(absent);
    QVERIFY(!taken);
    QVERIFY(!absent);

    PackedOptional<QString> target = u"a"_s;
    PackedOptional<QString> source;
    target = std::move(source);
    QVERIFY(!target);
    QVERIFY(!source);

    PackedOptional<QString> present = u"b"_s;
    PackedOptional<QString> into;
    into = std::move(present);
    QCOMPARE(into, u"b"_s);

    PackedOptional<RecurrenceRule> rule;
    const PackedOptional<RecurrenceRule> takenRule = std::move(rule);
    QVERIFY(!takenRule);
    QVERIFY(!rule);
}

QRL_TEST_MAIN(PackedOptionalTest)
#include "packedoptionaltest.moc"
