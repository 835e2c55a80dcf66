#include "identity/packedlineids.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

class PackedLineIDsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Kept for every note of a vault until the desktop search takes them: each line costs its
    // number and its packed id, and nothing more is kept.
    void everyLineKeepsItsIdInItsPackedBytes_data()
    {
        QTest::addColumn<QList<int>>("lines");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<qsizetype>("bytes");
        QTest::newRow("none") << QList<int>() << QStringList() << qsizetype(0);
        QTest::newRow("lower-case UUIDs, lines apart")
            << QList<int> { 0, 7, 1200 }
            << QStringList { u"0b0f6e44-1c1f-4a73-9b5e-3f1c1a2b3c4d"_s,
                   u"ffffffff-ffff-ffff-ffff-ffffffffffff"_s,
                   u"00000000-0000-0000-0000-000000000000"_s }
            << qsizetype(3 * (4 + 17));
        QTest::newRow("ids that are not UUIDs, and one repeated")
            << QList<int> { 2, 3, 9 }
            << QStringList { u"abc"_s, u"0B0F6E44-1C1F-4A73-9B5E-3F1C1A2B3C4D"_s, u"abc"_s }
            << qsizetype(3 * 4 + 2 * (1 + 4 + 6) + (1 + 4 + 72));
    }
    void everyLineKeepsItsIdInItsPackedBytes()
    {
        QFETCH(QList<int>, lines);
        QFETCH(QStringList, ids);
        QFETCH(qsizetype, bytes);
        QMap<int, QString> lineIDs;
        // Handed in out of order, as a map holds them anyway.
        for (qsizetype i = lines.size() - 1; i >= 0; --i)
            lineIDs.insert(lines.at(i), ids.at(i));
        const PackedLineIDs packed(lineIDs);
        QCOMPARE(packed.toMap(), lineIDs);
        QCOMPARE(packed.size(), lines.size());
        QCOMPARE(packed.packedBytes(), bytes);
        QCOMPARE(packed, PackedLineIDs(lineIDs));
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::PackedLineIDsTest)
#include "packedlineidstest.moc"
