#include "model/recurrencerule.h"
#include "model/sharedoptional.h"
#include "testlib/optionalcomparison.h"
#include "testlib/testmain.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

using OptionalText = std::optional<QString>;

Q_DECLARE_METATYPE(OptionalText)

class SharedOptionalTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textAbsentOrPresent_data();
    void textAbsentOrPresent();
    void comparesLikeStdOptional();
    void copiesShareAndWritesCopyFirst();
    void resetFallbackAndMove();
};

void SharedOptionalTest::textAbsentOrPresent_data()
{
    QTest::addColumn<OptionalText>("assigned");

    QTest::newRow("nothing") << OptionalText();
    QTest::newRow("a text") << OptionalText(u"Errands"_s);
    QTest::newRow("the null text") << OptionalText(QString());
    QTest::newRow("an empty text") << OptionalText(u""_s);
}

void SharedOptionalTest::textAbsentOrPresent()
{
    QFETCH(OptionalText, assigned);

    // Every text is a value, the empty and the null one too: only "nothing" is absent.
    const SharedOptional<QString> shared = assigned;
    QCOMPARE(shared.has_value(), assigned.has_value());
    QCOMPARE(bool(shared), assigned.has_value());
    QCOMPARE(OptionalText(shared), assigned);
    if (assigned) {
        QCOMPARE(*shared, *assigned);
        QCOMPARE(shared->isNull(), assigned->isNull());
        QCOMPARE(shared.value(), *assigned);
    }
}

void SharedOptionalTest::comparesLikeStdOptional()
{
    // Whether the two sides share a block or hold equal values in blocks of their own.
    Test::compareLikeStdOptional<SharedOptional, QString>(
        { std::nullopt, QString(), u""_s, u"a"_s, u"b"_s });
    Test::compareLikeStdOptional<SharedOptional, RecurrenceRule>({ std::nullopt, RecurrenceRule {},
        RecurrenceRule { u"every day"_s }, RecurrenceRule { u"every week"_s } });
}

// Copies hold one block; writing through one of them never shows in another, and the last
// holder writes in place.
void SharedOptionalTest::copiesShareAndWritesCopyFirst()
{
    SharedOptional<RecurrenceRule> first = RecurrenceRule { u"every week"_s };
    SharedOptional<RecurrenceRule> second = first;
    QVERIFY(second.sharesWith(first));
    QCOMPARE(first.useCount(), 2);
    QCOMPARE(&*std::as_const(second), &*std::as_const(first));

    second->raw.append(u" on monday"_s);
    QCOMPARE(first->raw, u"every week"_s);
    QCOMPARE(second->raw, u"every week on monday"_s);
    QVERIFY(!second.sharesWith(first));
    QCOMPARE(first.useCount(), 1);

    // Alone, a holder changes its block without copying it.
    const RecurrenceRule *block = &*std::as_const(first);
    (*first).raw = u"every day"_s;
    QCOMPARE(&*std::as_const(first), block);
    QCOMPARE(first, RecurrenceRule { u"every day"_s });

    // Assigning shares; an assigned absence lets the block go.
    SharedOptional<QString> text = u"Errands"_s;
    SharedOptional<QString> other;
    other = text;
    QCOMPARE(text.useCount(), 2);
    other = std::nullopt;
    QCOMPARE(text.useCount(), 1);
    QCOMPARE(other.useCount(), 0);
    QVERIFY(other.sharesWith(SharedOptional<QString>()));
}

void SharedOptionalTest::resetFallbackAndMove()
{
    // A pointer's size; tasks are moved about in vectors as they are read, where a move that
    // may throw is a copy.
    static_assert(sizeof(SharedOptional<QString>) == sizeof(void *));
    static_assert(std::is_nothrow_move_constructible_v<SharedOptional<QString>>);
    static_assert(std::is_nothrow_move_assignable_v<SharedOptional<QString>>);

    SharedOptional<QString> text = u"a"_s;
    QCOMPARE(text.value_or(u"b"_s), u"a"_s);
    text.reset();
    QVERIFY(!text);
    QCOMPARE(text.value_or(u"b"_s), u"b"_s);
    QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, text.value());

    SharedOptional<QString> present = u"b"_s;
    SharedOptional<QString> into;
    into = std::move(present);
    QCOMPARE(into, u"b"_s);
    QCOMPARE(into.useCount(), 1);
    SharedOptional<QString> absent;
    into = std::move(absent);
    QVERIFY(!into);
}

QRL_TEST_MAIN(SharedOptionalTest)
#include "sharedoptionaltest.moc"
