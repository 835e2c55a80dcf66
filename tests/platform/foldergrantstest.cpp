/*
 * Exercises grants, the byte strings that FolderGrants::create makes for a folder and resolve
 * turns back into a path with a stale flag. The tests change the folder on disk between the two
 * calls and check whether the grant still resolves, turns stale or fails with a system error.
 * Hand-built JSON covers data that must be rejected as malformed. The remaining tests follow the
 * start and stop counters and the readable check that decides whether a start is accepted. All
 * folders live in one temporary directory shared by the tests, so each test uses names of its own.
 */
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "platform/files/foldergrants.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

class FolderGrantsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns the path without a trailing slash, so callers can append a suffix such as "-old" to
    // get a sibling folder. mkpath also succeeds when the folder is already there.
    QString makeFolder(const QString &name) const
    {
        const QString path = m_dir.path() + u'/' + name;
        QDir().mkpath(path);
        return path;
    }

private Q_SLOTS:
    void grantResolvesToItsPathUntilTheItemChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("resolves");
        QTest::addColumn<bool>("stale");
        QTest::addColumn<int>("errorNumber");

        QTest::newRow("unchanged") << u"none"_s << true << false << 0;
        QTest::newRow("contents edited") << u"edit"_s << true << false << 0;
        // The path still leads to a folder, so the grant resolves, but it is a different folder
        // from the one granted: resolved and stale at once.
        QTest::newRow("replaced by a new folder") << u"replace"_s << true << true << 0;
        QTest::newRow("removed") << u"remove"_s << false << false << ENOENT;
        // A grant does not follow a folder to its new name. Once the old path is empty, a move
        // looks the same as a removal.
        QTest::newRow("moved away") << u"move"_s << false << false << ENOENT;
    }
    void grantResolvesToItsPathUntilTheItemChanges()
    {
        QFETCH(QString, change);
        QFETCH(bool, resolves);
        QFETCH(bool, stale);
        QFETCH(int, errorNumber);

        // The row's tag names the folder, so leftovers such as "-old" and "-moved" from one row
        // cannot get in the way of the next.
        const QString folder = makeFolder(QString::fromLatin1(QTest::currentDataTag()));
        FolderGrants grants;
        const std::optional<QByteArray> grant = grants.create(folder);
        QVERIFY(grant);

        if (change == u"edit") {
            // Adding a note alters the folder's own modification time, yet the row expects no
            // staleness: the time must not be part of what identifies a folder.
            QFile note(folder + u"/note.md"_s);
            QVERIFY(note.open(QIODevice::WriteOnly));
            note.write("- [ ] task\n");
        } else if (change == u"replace") {
            // Keep the old folder alive elsewhere so the new one cannot reuse its inode.
            QVERIFY(QDir().rename(folder, folder + u"-old"_s));
            QVERIFY(QDir().mkpath(folder));
        } else if (change == u"remove") {
            QVERIFY(QDir(folder).removeRecursively());
        } else if (change == u"move") {
            QVERIFY(QDir().rename(folder, folder + u"-moved"_s));
        }

        FolderGrantError error;
        const std::optional<FolderGrants::Resolution> resolution = grants.resolve(*grant, &error);
        QCOMPARE(resolution.has_value(), resolves);
        if (resolves) {
            // The path comes back exactly as it was granted, also when another folder now stands
            // there.
            QCOMPARE(resolution->path, folder);
            QCOMPARE(resolution->isStale, stale);
        } else {
            QCOMPARE(error.kind, FolderGrantError::Kind::System);
            QCOMPARE(error.file.systemError, errorNumber);
            QVERIFY(!error.description().isEmpty());
        }
    }

    void aRenewedGrantOfAReplacedFolderIsNoLongerStale()
    {
        const QString folder = makeFolder(u"renewed"_s);
        FolderGrants grants;
        const QByteArray first = *grants.create(folder);
        QVERIFY(QDir().rename(folder, folder + u"-old"_s));
        QVERIFY(QDir().mkpath(folder));
        // The old grant has to be stale first, otherwise the fresh result below would prove
        // nothing about renewing.
        QVERIFY(grants.resolve(first)->isStale);
        const QByteArray renewed = *grants.create(folder);
        // The second grant records the folder that is at the path now, so the same path resolves
        // without the stale flag.
        QCOMPARE(grants.resolve(renewed), (FolderGrants::Resolution { folder, false }));
    }

    void grantOfASymlinkKeepsTheLinkPathAndTheTargetsIdentity()
    {
        const QString target = makeFolder(u"link-target"_s);
        const QString link = m_dir.path() + u"/link"_s;
        QVERIFY(QFile::link(target, link));
        FolderGrants grants;
        const QByteArray grant = *grants.create(link);
        // The result names the link, not the folder behind it, so a caller keeps the path the user
        // chose.
        QCOMPARE(grants.resolve(grant), (FolderGrants::Resolution { link, false }));
        // Pointing the link at another folder makes the grant stale.
        const QString other = makeFolder(u"link-other"_s);
        // The old link has to go first, because QFile::link does not replace an existing name.
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(other, link));
        QCOMPARE(grants.resolve(grant), (FolderGrants::Resolution { link, true }));
    }

    void createFailsWithoutAnItemOrAnAbsolutePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("errorNumber");
        QTest::newRow("missing") << u"/nonexistent/qrl/folder"_s << ENOENT;
        // A path that is not absolute is refused as an invalid argument, not looked up from the
        // working directory, which would give ENOENT. The empty path counts as relative too.
        QTest::newRow("relative") << u"relative/folder"_s << EINVAL;
        QTest::newRow("empty") << QString() << EINVAL;
    }
    void createFailsWithoutAnItemOrAnAbsolutePath()
    {
        QFETCH(QString, path);
        QFETCH(int, errorNumber);
        FolderGrants grants;
        FolderGrantError error;
        QVERIFY(!grants.create(path, &error));
        QCOMPARE(error.kind, FolderGrantError::Kind::System);
        QCOMPARE(error.file.systemError, errorNumber);
    }

    void malformedDataDoesNotResolve_data()
    {
        QTest::addColumn<QByteArray>("data");
        // The folder really exists, so a row built from it cannot fail merely because its path is
        // missing.
        const QString folder = makeFolder(u"malformed"_s);
        // Device and inode are written as strings of digits. The row with a numeric inode carries
        // the same value 2 as a JSON number and still has to be rejected.
        const QJsonObject good { { u"version"_s, 1 }, { u"path"_s, folder },
            { u"device"_s, u"1"_s }, { u"inode"_s, u"2"_s } };
        // Builds the good object with a single key changed, so each such row has one reason to
        // fail. An undefined value stands for leaving the key out.
        const auto with = [&good](const QString &key, const QJsonValue &value) {
            QJsonObject copy = good;
            if (value.isUndefined())
                copy.remove(key);
            else
                copy.insert(key, value);
            return QJsonDocument(copy).toJson(QJsonDocument::Compact);
        };
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not json") << QByteArray("bookmark");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("no path") << with(u"path"_s, QJsonValue::Undefined);
        QTest::newRow("relative path") << with(u"path"_s, u"vault"_s);
        QTest::newRow("numeric inode") << with(u"inode"_s, 2);
        QTest::newRow("inode not a number") << with(u"inode"_s, u"two"_s);
        QTest::newRow("other version") << with(u"version"_s, 2);
    }
    void malformedDataDoesNotResolve()
    {
        QFETCH(QByteArray, data);
        FolderGrants grants;
        FolderGrantError error;
        QVERIFY(!grants.resolve(data, &error));
        // Malformed, not System: the data has to be turned down for its form, before any question
        // of what is on disk.
        QCOMPARE(error.kind, FolderGrantError::Kind::Malformed);
        QVERIFY(!error.description().isEmpty());
    }

    void startsAndStopsAreCountedPerPath()
    {
        const QString a = makeFolder(u"count-a"_s);
        const QString b = makeFolder(u"count-b"_s);
        FolderGrants grants;
        QVERIFY(grants.startAccess(a));
        QVERIFY(grants.startAccess(a));
        QVERIFY(grants.startAccess(b));
        // Two starts for the first folder and one for the second: 2 for that path, 3 over all
        // paths.
        QCOMPARE(grants.outstandingCount(a), 2);
        QCOMPARE(grants.outstandingCount(), 3);
        grants.stopAccess(a);
        grants.stopAccess(b);
        QCOMPARE(grants.outstandingCount(a), 1);
        QCOMPARE(grants.outstandingCount(b), 0);
        grants.stopAccess(a);
        // Start and stop totals only grow; the outstanding count is their difference, here 3 - 3 =
        // 0.
        QCOMPARE(grants.startCount(), 3);
        QCOMPARE(grants.stopCount(), 3);
        QCOMPARE(grants.outstandingCount(), 0);
        // A stop without its start shows up as a negative balance.
        grants.stopAccess(b);
        QCOMPARE(grants.outstandingCount(b), -1);
        QCOMPARE(grants.outstandingCount(), -1);
    }

    void startIsRefusedWhenTheCheckSaysUnreadable()
    {
        const QString readable = makeFolder(u"check-readable"_s);
        const QString hidden = makeFolder(u"check-hidden"_s);
        FolderGrants grants;
        // The folder name is captured by value, so the stored check does not depend on the local
        // variable.
        grants.setReadableCheck([hidden](const QString &path) { return path != hidden; });
        QVERIFY(grants.isReadable(readable));
        QVERIFY(!grants.isReadable(hidden));
        QVERIFY(!grants.startAccess(hidden));
        QVERIFY(grants.startAccess(readable));
        // Only the refused start is counted, not the isReadable call that gave the same answer
        // before it. A refused start leaves the start count and the balance alone, so it needs no
        // matching stop.
        QCOMPARE(grants.refusedCount(), 1);
        QCOMPARE(grants.startCount(), 1);
        QCOMPARE(grants.outstandingCount(hidden), 0);
        grants.stopAccess(readable);

        // An empty function brings back the built-in check, which finds this folder readable
        // because it exists on disk.
        grants.setReadableCheck({});
        QVERIFY(grants.isReadable(hidden));
    }

    void realCheckNeedsAnExistingItem()
    {
        FolderGrants grants;
        QVERIFY(grants.isReadable(m_dir.path()));
        QVERIFY(!grants.isReadable(m_dir.path() + u"/absent"_s));
        QVERIFY(!grants.startAccess(m_dir.path() + u"/absent"_s));
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::FolderGrantsTest)
#include "foldergrantstest.moc"
