/*
 * Checks how a file's stamp of modification time, size, inode and device is read from disk and
 * compared. One table adds small offsets to a fixed stamp and compares the pair both ways round.
 * The other tests mostly build a temporary vault, pin a file's time to the nanosecond and read it
 * back through FileStamp::of. A missing file has to give an empty result together with a filled
 * error.
 */
#include <cerrno>

#include "platform/files/filestamp.h"
#include "testlib/tempvault.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

class FileStampTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameVersion_data()
    {
        QTest::addColumn<qint64>("deltaNs");
        QTest::addColumn<qint64>("deltaSize");
        QTest::addColumn<quint64>("deltaInode");
        QTest::addColumn<bool>("same");
        QTest::newRow("identical") << qint64(0) << qint64(0) << quint64(0) << true;
        QTest::newRow("0.0005 s later") << qint64(500'000) << qint64(0) << quint64(0) << true;
        QTest::newRow("0.0005 s earlier") << qint64(-500'000) << qint64(0) << quint64(0) << true;
        // The tolerance includes its end: a difference of 1,000,000 ns still matches, 1,000,001 ns
        // does not.
        QTest::newRow("exactly 0.001 s") << qint64(1'000'000) << qint64(0) << quint64(0) << true;
        QTest::newRow("just over 0.001 s") << qint64(1'000'001) << qint64(0) << quint64(0) << false;
        QTest::newRow("0.002 s later") << qint64(2'000'000) << qint64(0) << quint64(0) << false;
        QTest::newRow("0.002 s earlier") << qint64(-2'000'000) << qint64(0) << quint64(0) << false;
        // Size and inode have no tolerance: a difference of one breaks the match even when the
        // times are equal.
        QTest::newRow("same time, other size") << qint64(0) << qint64(1) << quint64(0) << false;
        QTest::newRow("same time, other inode") << qint64(0) << qint64(0) << quint64(1) << false;
    }
    void sameVersion()
    {
        QFETCH(qint64, deltaNs);
        QFETCH(qint64, deltaSize);
        QFETCH(quint64, deltaInode);
        QFETCH(bool, same);
        const FileStamp a { 1'700'000'000'123'456'789, 120, 77, 5 };
        const FileStamp b { a.mtimeNs + deltaNs, a.size + deltaSize, a.inode + deltaInode,
            a.device };
        // Asked from both sides, so the sign of the time difference must not matter.
        QCOMPARE(a.sameVersion(b), same);
        QCOMPARE(b.sameVersion(a), same);
    }

    void readsNanosecondsSizeAndInode()
    {
        Test::TempVault vault({ { u"n.md"_s, u"hello"_s } });
        vault.setMtimeNs(u"n.md"_s, 1'700'000'000'123'456'789);
        const std::optional<FileStamp> stamp = FileStamp::of(vault.path(u"n.md"_s));
        QVERIFY(stamp);
        QCOMPARE(stamp->mtimeNs, 1'700'000'000'123'456'789);
        QCOMPARE(stamp->size, 5);
        QCOMPARE(stamp->inode, vault.inode(u"n.md"_s));
        // The digits below a millisecond are dropped: 1,700,000,000,123,456,789 ns becomes
        // 1,700,000,000,123 ms.
        QCOMPARE(
            stamp->modificationTime(), QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC));
    }

    void timesBeforeTheEpochRoundDown()
    {
        // C++ integer division truncates toward zero, so -1 / 1,000,000 would give 0 ms, the epoch
        // itself. Rounding down gives -1 ms.
        const FileStamp stamp { -1, 0, 0, 0 };
        QCOMPARE(stamp.modificationTime(), QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC));
    }

    void followsSymlinks()
    {
        Test::TempVault vault({ { u"real.md"_s, u"abc"_s } });
        vault.symlink(u"link.md"_s, u"real.md"_s);
        vault.setMtimeNs(u"real.md"_s, 1'600'000'000'000'000'001);
        const std::optional<FileStamp> viaLink = FileStamp::of(vault.path(u"link.md"_s));
        QVERIFY(viaLink);
        // A link has an inode of its own, so a stamp taken from the link itself would differ here.
        QCOMPARE(*viaLink, *FileStamp::of(vault.path(u"real.md"_s)));
    }

    void missingItemReportsENOENT()
    {
        Test::TempVault vault;
        FileError error;
        QVERIFY(!FileStamp::of(vault.path(u"absent.md"_s), &error));
        QCOMPARE(error.kind, FileError::Kind::System);
        QCOMPARE(error.systemError, ENOENT);
        QCOMPARE(error.description(), u"No such file or directory"_s);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::FileStampTest)
#include "filestamptest.moc"
