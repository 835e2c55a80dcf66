/*
 * Checks that PackedOptional can stand in for std::optional around QDateTime and QString, where an
 * invalid date or a null string reads back as absent. Dates go in both as an optional and as a
 * plain value and are compared again as std::optional, so the expected column states what survives
 * the packing. The comparison operators are left to a shared helper that is given a list of values
 * for each type. The move tests look at the source as well as the target, since an absent source
 * must stay absent.
 */
#include <QTimeZone>

#include "model/packedoptional.h"
#include "testlib/optionalcomparison.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;

using OptionalDate = std::optional<QDateTime>;

Q_DECLARE_METATYPE(OptionalDate)

namespace {

// Fixed in UTC, so the local zone of the machine plays no part; in Berlin this instant reads 14:00
// and in New York 08:00.
const QDateTime noon(QDate(2024, 5, 10), QTime(12, 0), QTimeZone::utc());

} // namespace

class PackedOptionalTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the _data function first and then runs the test once for each row it added.
    void dateAbsentOrPresent_data();
    void dateAbsentOrPresent();
    void comparesLikeStdOptional();
    void resetAndFallback();
    void movedFromStaysAsStdOptionalLeavesIt();
    void textIsAbsentOnlyWhenNull();
};

void PackedOptionalTest::dateAbsentOrPresent_data()
{
    // What is put in and what must come out; the two differ just for the dates that are invalid.
    QTest::addColumn<OptionalDate>("assigned");
    QTest::addColumn<OptionalDate>("held");

    QTest::newRow("nothing") << OptionalDate() << OptionalDate();
    QTest::newRow("a date") << OptionalDate(noon) << OptionalDate(noon);
    // The epoch is millisecond 0 and still a valid date, so zero cannot serve as the mark of
    // absence.
    QTest::newRow("the epoch") << OptionalDate(QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()))
                               << OptionalDate(QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()));
    QTest::newRow("a date in a named zone")
        << OptionalDate(noon.toTimeZone(QTimeZone("Europe/Berlin")))
        << OptionalDate(noon.toTimeZone(QTimeZone("Europe/Berlin")));
    // No date field holds an invalid date as a value: it reads back as no date.
    QTest::newRow("an invalid date") << OptionalDate(QDateTime()) << OptionalDate();
    // Berlin's clocks go from 02:00 to 03:00 that night, so 02:30 does not exist and the row
    // counts on QDateTime being invalid for it.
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
    // The invalid rows get here too, as their optional does hold a QDateTime: a bad date given
    // directly must also end up absent.
    if (assigned) {
        const PackedOptional<QDateTime> fromValue = *assigned;
        QCOMPARE(OptionalDate(fromValue), held);
    }
    fromOptional = std::nullopt;
    QVERIFY(!fromOptional);
}

void PackedOptionalTest::comparesLikeStdOptional()
{
    // The second and third values are one instant in two zones and compare equal as QDateTime,
    // while the last is a second later, so the helper sees both equal and unequal pairs.
    Test::compareLikeStdOptional<PackedOptional, QDateTime>(
        { std::nullopt, noon, noon.toTimeZone(QTimeZone("America/New_York")), noon.addSecs(1) });
}

void PackedOptionalTest::resetAndFallback()
{
    PackedOptional<QDateTime> date = noon;
    QCOMPARE(date.value(), noon);
    // The fallback is an invalid date, so getting noon back shows that the held value won.
    QCOMPARE(date.value_or(QDateTime()), noon);
    date.reset();
    QVERIFY(!date.has_value());
    QCOMPARE(date.value_or(noon), noon);
    QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, date.value());
}

// A moved-from std::optional keeps whether it holds a value: an absent date moved from stays
// absent, and moved onto a present one leaves nothing present behind.
void PackedOptionalTest::movedFromStaysAsStdOptionalLeavesIt()
{
    // Tasks are moved about in vectors as they are read: a move that may throw is a copy there.
    static_assert(std::is_nothrow_move_constructible_v<PackedOptional<QDateTime>>);
    static_assert(std::is_nothrow_move_assignable_v<PackedOptional<QDateTime>>);

    PackedOptional<QDateTime> absent;
    const PackedOptional<QDateTime> taken = std::move(absent);
    QVERIFY(!taken);
    QVERIFY(!absent);

    PackedOptional<QDateTime> target = noon;
    PackedOptional<QDateTime> source;
    target = std::move(source);
    QVERIFY(!target);
    QVERIFY(!source);

    // Sends one date through a move assignment and then a move construction; neither source is
    // read after its move.
    PackedOptional<QDateTime> present = noon;
    PackedOptional<QDateTime> into;
    into = std::move(present);
    QCOMPARE(into, noon);
    const PackedOptional<QDateTime> constructed = std::move(into);
    QCOMPARE(constructed, noon);
}

// An empty text is a value like any other; only a null one marks absence, moved from or not.
void PackedOptionalTest::textIsAbsentOnlyWhenNull()
{
    // There is no flag beside the string: its own null state has to carry the absence.
    static_assert(sizeof(PackedOptional<QString>) == sizeof(QString));
    Test::compareLikeStdOptional<PackedOptional, QString>(
        { std::nullopt, QString::fromLatin1(""), u"a"_s, u"b"_s });

    // fromLatin1("") is empty but not null. QString's == treats empty and null alike, so
    // has_value() is asked as well.
    const PackedOptional<QString> empty = std::optional(QString::fromLatin1(""));
    QVERIFY(empty.has_value());
    QCOMPARE(std::optional<QString>(empty), std::optional(QString::fromLatin1("")));
    QVERIFY(!PackedOptional<QString>(QString()).has_value());

    PackedOptional<QString> present = u"A.md"_s;
    const PackedOptional<QString> taken = std::move(present);
    QCOMPARE(taken, u"A.md"_s);
    PackedOptional<QString> target = u"B.md"_s;
    PackedOptional<QString> absent;
    target = std::move(absent);
    QVERIFY(!target);
    QVERIFY(!absent);
}

QRL_TEST_MAIN(PackedOptionalTest)
#include "packedoptionaltest.moc"
