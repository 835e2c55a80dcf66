#pragma once
// Checks that an optional type of our own answers every comparison exactly as std::optional
// does, for each pair of the given values, a copy included.

#include <optional>

#include <QByteArray>
#include <QList>
#include <QTest>

namespace Quorrel::Test {

template <template <typename> class Optional, typename T>
void compareLikeStdOptional(const QList<std::optional<T>> &values)
{
    for (qsizetype i = 0; i < values.size(); ++i) {
        for (qsizetype j = 0; j < values.size(); ++j) {
            const std::optional<T> &a = values[i];
            const std::optional<T> &b = values[j];
            const Optional<T> ownA = a;
            const Optional<T> ownB = b;
            const Optional<T> copyOfA = ownA;
            const QByteArray where = QByteArray::number(i) + " vs " + QByteArray::number(j);
            QVERIFY2((ownA == ownB) == (a == b), where.constData());
            QVERIFY2((ownA == b) == (a == b), where.constData());
            QVERIFY2((a == ownB) == (a == b), where.constData());
            if (b)
                QVERIFY2((ownA == *b) == (a == *b), where.constData());
            QVERIFY2((ownA == std::nullopt) == !a, where.constData());
            QVERIFY2(copyOfA == ownA, where.constData());
        }
    }
}

} // namespace Quorrel::Test
