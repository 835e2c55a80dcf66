/*
 * Packs lists of ids into PackedIdList and checks that they come back unchanged and in order, at
 * the expected cost in bytes; one slot supplies the lists and sizes, the other does the round
 * trip.
 */
#include "identity/packedidlist.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

class PackedIdListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyIdComesBackAsItWasInItsOrder_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<qsizetype>("bytes");
        QTest::newRow("none") << QStringList() << qsizetype(0);
        QTest::newRow("lower-case UUIDs: 16 bytes and a mark each") << QStringList {
            u"0b0f6e44-1c1f-4a73-9b5e-3f1c1a2b3c4d"_s, u"ffffffff-ffff-ffff-ffff-ffffffffffff"_s,
            u"00000000-0000-0000-0000-000000000000"_s
        } << qsizetype(3 * 17);
        // Kept as text: an upper-case one would come back lower-case as a number.
        QTest::newRow("upper-case UUID, empty, NUL, lone surrogate, non-Latin")
            << QStringList { u"0B0F6E44-1C1F-4A73-9B5E-3F1C1A2B3C4D"_s, QString(), u"a\u0000b"_s,
                   u"x\xd800"_s, u"ид-1"_s }
            << qsizetype((1 + 4 + 72) + (1 + 4) + (1 + 4 + 6) + (1 + 4 + 4) + (1 + 4 + 8));
        // A text id costs 1 + 4 bytes and two for each UTF-16 unit, so "abc" takes 11. The
        // repeated id is stored twice, not shared: 2 * 11 + 17 = 39.
        QTest::newRow("mixed, repeated")
            << QStringList { u"abc"_s, u"0b0f6e44-1c1f-4a73-9b5e-3f1c1a2b3c4d"_s, u"abc"_s }
            << qsizetype(2 * (1 + 4 + 6) + 17);
    }
    void everyIdComesBackAsItWasInItsOrder()
    {
        QFETCH(QStringList, ids);
        QFETCH(qsizetype, bytes);
        const PackedIdList packed(ids);
        QCOMPARE(packed.toList(), ids);
        QCOMPARE(packed.size(), ids.size());
        QCOMPARE(packed.packedBytes(), bytes);
        // Two lists packed separately from the same ids must compare equal.
        QCOMPARE(packed, PackedIdList(ids));
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::PackedIdListTest)
#include "packedidlisttest.moc"
