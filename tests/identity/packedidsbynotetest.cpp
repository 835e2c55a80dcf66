#include <QUuid>

#include "identity/packedidsbynote.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

QUrl noteUrl(int i)
{
    return QUrl::fromLocalFile(u"/vault/note-%1.md"_s.arg(i));
}

// The ids of one version of a note: lower-case UUIDs, but for a text id in every seventh
// note, and none in every fifth.
QStringList idsOf(int note, int version)
{
    if (note % 5 == 0)
        return {};
    QStringList ids;
    for (int i = 0; i < 3; ++i)
        ids.append(QUuid(quint32(note), quint16(version), quint16(i), 0, 0, 0, 0, 0, 0, 0, 0)
                       .toString(QUuid::WithoutBraces));
    if (note % 7 == 0)
        ids.append(u"id-%1-v%2"_s.arg(note).arg(version));
    return ids;
}

} // namespace

class PackedIdsByNoteTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Compacting moves the notes' bytes: every note must still give its own ids, in order,
    // however replacements and removals fall, and a note kept with no ids is still known.
    void everyNoteKeepsItsOwnIdsThroughReplacementsAndRemovals()
    {
        PackedIdsByNote byNote;
        QHash<QUrl, QStringList> expected;
        constexpr int notes = 6000;
        for (int i = 0; i < notes; ++i) {
            byNote.insert(noteUrl(i), idsOf(i, 0));
            expected.insert(noteUrl(i), idsOf(i, 0));
        }
        for (int round = 1; round < 6; ++round) {
            for (int i = round; i < notes; i += 3) {
                byNote.insert(noteUrl(i), idsOf(i, round));
                expected.insert(noteUrl(i), idsOf(i, round));
            }
            for (int i = round; i < notes; i += 11) {
                QCOMPARE(byNote.take(noteUrl(i)), expected.take(noteUrl(i)));
                QCOMPARE(byNote.take(noteUrl(i)), std::nullopt);
            }
        }
        QCOMPARE(byNote.size(), expected.size());
        QCOMPARE(byNote.toHash(), expected);
        QCOMPARE(byNote.take(noteUrl(10)), QStringList());
    }

    // What the notes cost beside their places: their ids' bytes, 16 and a mark for each
    // lower-case UUID, once; the bytes of replaced and forgotten notes are given back once
    // they outweigh the live ones.
    void theBlockHoldsEachLiveIdOnceAndGivesBackTheGoneOnes()
    {
        PackedIdsByNote byNote;
        constexpr int notes = 20000;
        const auto uuids = [](int note, int version) {
            QStringList ids = idsOf(note, version);
            ids.removeIf([](const QString &id) { return id.startsWith(u"id-"_s); });
            return ids.isEmpty() ? idsOf(1, version) : ids;
        };
        for (int i = 0; i < notes; ++i)
            byNote.insert(noteUrl(i), uuids(i, 0));
        const qsizetype live = qsizetype(notes) * 3 * 17;
        QCOMPARE(byNote.blockBytes(), live);
        for (int round = 1; round < 5; ++round) {
            for (int i = 0; i < notes; ++i)
                byNote.insert(noteUrl(i), uuids(i, round));
            QVERIFY2(
                byNote.blockBytes() <= 2 * live, qPrintable(QString::number(byNote.blockBytes())));
        }
        for (int i = 0; i < notes; ++i)
            QVERIFY(byNote.take(noteUrl(i)));
        QCOMPARE(byNote.blockBytes(), 0);
        QCOMPARE(byNote.size(), 0);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::PackedIdsByNoteTest)
#include "packedidsbynotetest.moc"
