#include "model/recurrencerule.h"
#include "model/sharedoptional.h"
#include "testlib/testmain.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

using OptionalText = std::optional<QString>;

Q_DECLARE_METATYPE(OptionalText)

namespace {

// Every question must be answered exactly as std::optional answers it, whether the two sides
// share a block or hold equal values in blocks of their own.
template <typename T> void compareLikeStdOptional(const QList<std::optional<T>> &values)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        for (qsizetype j = 0; j < values.size(); ++j) {
            const std::optional<T> &a = values[i];
            const std::optional<T> &b = values[j];
            const SharedOptional<T> sharedA = a;
            const SharedOptional<T> sharedB = b;
            const SharedOptional<T> copyOfA = sharedA;
            const QByteArray where = QByteArray::number(i) + " vs " + QByteArray::number(j);
            QVERIFY2((sharedA == sharedB) == (a == b), where.constData());
            QVERIFY2((sharedA == b) == (a == b), where.constData());
            QVERIFY2((a == sharedB) == (a == b), where.constData());
            if (b)
                QVERIFY2((sharedA == *b) == (a == *b), where.constData());
            QVERIFY2((sharedA == std::nullopt) == !a, where.constData());
            QVERIFY2(copyOfA == sharedA, where.constData());
        }
    }
}

} // namespace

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
    compareLikeStdOptional<QString>({ std::nullopt, QString(), u""_s, u"a"_s, u"b"_s });
    compareLikeStdOptional<RecurrenceRule>({ std::nullopt, RecurrenceRule {},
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
