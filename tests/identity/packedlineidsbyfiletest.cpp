#include "identity/packedlineidsbyfile.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

class PackedLineIDsByFileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Kept for every note of a vault until the desktop search takes them: each line costs its
    // number and its packed id in the one block, and nothing more is kept.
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
        PackedLineIDsByFile packed;
        const QUrl file = QUrl::fromLocalFile(u"/vault/Chores.md"_s);
        packed.insert(file, lineIDs);
        QCOMPARE(packed.find(file), lineIDs);
        QCOMPARE(packed.size(), 1);
        QCOMPARE(packed.blockBytes(), bytes);
    }

    // The notes lie one after another in the block: each gives back its own lines and no
    // other's, a note given again gives its latest, and an unknown note gives none.
    void everyNoteGivesBackItsOwnLines()
    {
        PackedLineIDsByFile packed;
        constexpr int notes = 500;
        const auto fileOf
            = [](int note) { return QUrl::fromLocalFile(u"/vault/note-%1.md"_s.arg(note)); };
        const auto linesOf = [](int note, int version) {
            QMap<int, QString> lines;
            for (int line = 0; line < note % 4; ++line)
                lines.insert(
                    line * 3 + version, u"id-%1-%2-v%3"_s.arg(note).arg(line).arg(version));
            return lines;
        };
        for (int note = 0; note < notes; ++note)
            packed.insert(fileOf(note), linesOf(note, 0));
        packed.insert(fileOf(7), linesOf(7, 1));
        QCOMPARE(packed.size(), notes);
        for (int note = 0; note < notes; ++note)
            QCOMPARE(packed.find(fileOf(note)), linesOf(note, note == 7 ? 1 : 0));
        QCOMPARE(packed.find(fileOf(notes)), std::nullopt);
        packed.clear();
        QVERIFY(packed.isEmpty());
        QCOMPARE(packed.blockBytes(), 0);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::PackedLineIDsByFileTest)
#include "packedlineidsbyfiletest.moc"
