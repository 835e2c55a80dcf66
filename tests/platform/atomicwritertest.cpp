/*
 * Writes files into a temporary vault and checks what is on disk afterwards: content, mode, inode,
 * links and stray temporary files. Two ways of writing are set against each other: write follows a
 * symbolic link and keeps the mode of the file it replaces, while writePrivate replaces the link
 * itself and leaves the file owner-only. Failures are told apart by the errno in FileError, and
 * the folder is then searched for temporary names. A separate sweep removes old temporary files by
 * name, kind and age.
 */
#include <cerrno>

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/files/atomicwriter.h"
#include "platform/logging/log.h"
#include "testlib/tempvault.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

// Names in a folder that look like a temporary file of ours.
QStringList leftovers(const TempVault &vault, const QString &folder = QString())
{
    // Looser than the sweep's own test of a name: a leading dot and the marker anywhere are
    // enough, so a temporary file with a malformed UUID would be found too.
    QStringList found;
    const QStringList names = vault.entries(folder);
    for (const QString &name : names) {
        if (name.startsWith(u'.') && name.contains(u".qrl-"_s))
            found.append(name);
    }
    return found;
}

} // namespace

class AtomicWriterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void temporaryFileName()
    {
        const QString name = AtomicWriter::temporaryFileName(u"Daily.md"_s);
        QVERIFY(name.startsWith(u".Daily.md.qrl-"_s));
        QCOMPARE(AtomicWriter::temporaryFilePrefix(u"Daily.md"_s), u".Daily.md.qrl-"_s);
        const QString uuid = name.mid(u".Daily.md.qrl-"_s.size());
        // 36 characters are 32 hex digits and four hyphens, so the UUID is written without braces.
        QCOMPARE(uuid.size(), 36);
        QCOMPARE(uuid, uuid.toUpper());
        QVERIFY(!QUuid::fromString(uuid).isNull());
        QVERIFY(!name.endsWith(u".md"_s)); // the watcher's filter never reports it
        // A second call for the same file gives another name, so two writes of one note do not
        // meet in one temporary file.
        QVERIFY(AtomicWriter::temporaryFileName(u"Daily.md"_s) != name);
    }

    // Only a regular file named as ours and older than any write is taken for one left by a
    // killed process.
    void staleTemporaryFilesAreRemoved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // file, folder or link
        QTest::addColumn<int>("ageMinutes");
        QTest::addColumn<bool>("removed");

        const QString uuid = u"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"_s;
        const QString ours = u".Inbox.md.qrl-"_s + uuid;
        // The ages 11 and 2 lie on either side of the limit. The rows below use 60, well past it,
        // so there the name or the kind alone must save the item.
        QTest::newRow("ours, old") << ours << u"file"_s << 11 << true;
        QTest::newRow("ours, still being written") << ours << u"file"_s << 2 << false;
        QTest::newRow("lower-case UUID")
            << u".Inbox.md.qrl-"_s + uuid.toLower() << u"file"_s << 60 << false;
        QTest::newRow("not hidden") << u"Inbox.md.qrl-"_s + uuid << u"file"_s << 60 << false;
        QTest::newRow("no name before the marker") << u".qrl-"_s + uuid << u"file"_s << 60 << false;
        QTest::newRow("something after the UUID") << ours + u".md"_s << u"file"_s << 60 << false;
        QTest::newRow("UUID cut short") << ours.chopped(1) << u"file"_s << 60 << false;
        QTest::newRow("a folder") << ours << u"folder"_s << 60 << false;
        QTest::newRow("a link") << ours << u"link"_s << 60 << false;
    }

    void staleTemporaryFilesAreRemoved()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(int, ageMinutes);
        QFETCH(bool, removed);

        TempVault vault({ { u"Inbox.md"_s, u"note"_s } });
        if (kind == u"folder")
            vault.makeFolder(name);
        else if (kind == u"link")
            vault.symlink(name, u"Inbox.md"_s);
        else
            vault.write(name, QByteArray("half a note"));
        // Taken once and handed to the sweep as well, so the age it sees does not grow with the
        // time the test takes.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The item's own time, a link's included.
        const qint64 changed = now.toSecsSinceEpoch() - qint64(ageMinutes) * 60;
        // The first entry is the access time, left as it is; the second is the modification time,
        // for 11 minutes 660 seconds before now. Without AT_SYMLINK_NOFOLLOW the link's row would
        // age Inbox.md instead, and the link would be kept for being new rather than for being a
        // link.
        const timespec times[2] = { { 0, UTIME_OMIT }, { time_t(changed), 0 } };
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(vault.path(name)).constData(), times,
                     AT_SYMLINK_NOFOLLOW),
            0);

        QCOMPARE(
            AtomicWriter::removeStaleTemporaryFiles(vault.path(QString()), now), removed ? 1 : 0);
        QCOMPARE(vault.entries().contains(name), !removed);
        // In the link's row this is the file the link names, which must not suffer from the sweep
        // either.
        QCOMPARE(vault.read(u"Inbox.md"_s), QByteArray("note"));
    }

    void replacesWithANewFileAndKeepsTheMode_data()
    {
        QTest::addColumn<unsigned>("mode");
        QTest::newRow("0644") << 0644u;
        QTest::newRow("0600") << 0600u;
        QTest::newRow("0640") << 0640u;
        QTest::newRow("0755") << 0755u;
        // Renaming over a file needs write permission on its folder, not on the file, so a
        // read-only note can be replaced and stays read-only.
        QTest::newRow("0444 read-only") << 0444u;
    }
    void replacesWithANewFileAndKeepsTheMode()
    {
        QFETCH(unsigned, mode);
        TempVault vault({ { u"n.md"_s, u"old"_s } });
        vault.setMode(u"n.md"_s, mode);
        // Has to be read before the write: the same inode afterwards would mean the old file was
        // overwritten in place.
        const quint64 inodeBefore = vault.inode(u"n.md"_s);
        QVERIFY(AtomicWriter::write(vault.path(u"n.md"_s), "new content"));
        QCOMPARE(vault.read(u"n.md"_s), QByteArray("new content"));
        QCOMPARE(vault.mode(u"n.md"_s), mode);
        QVERIFY(vault.inode(u"n.md"_s) != inodeBefore); // readers holding the old file keep it
        QVERIFY(leftovers(vault).isEmpty());
    }

    void createsAMissingFileInBothModes_data()
    {
        QTest::addColumn<AtomicWriter::Mode>("mode");
        QTest::newRow("replace") << AtomicWriter::Mode::Replace;
        QTest::newRow("create new") << AtomicWriter::Mode::CreateNew;
    }
    void createsAMissingFileInBothModes()
    {
        QFETCH(AtomicWriter::Mode, mode);
        TempVault vault({ { u"Notes/"_s, QString() } });
        QVERIFY(AtomicWriter::write(vault.path(u"Notes/Inbox.md"_s), "", mode));
        // The content is empty, so existence is checked apart from it: writing no bytes must still
        // make a file.
        QVERIFY(vault.exists(u"Notes/Inbox.md"_s));
        QCOMPARE(vault.read(u"Notes/Inbox.md"_s), QByteArray());
        QVERIFY(leftovers(vault, u"Notes"_s).isEmpty());
    }

    // The note stands for one that turned up after the caller last looked. CreateNew must fail
    // with EEXIST, keep that note's text and clear away its own temporary file.
    void createNewNeverReplaces()
    {
        TempVault vault({ { u"Inbox.md"_s, u"appeared meanwhile"_s } });
        FileError error;
        QVERIFY(!AtomicWriter::write(
            vault.path(u"Inbox.md"_s), "mine", AtomicWriter::Mode::CreateNew, &error));
        QCOMPARE(error.systemError, EEXIST);
        QCOMPARE(vault.readText(u"Inbox.md"_s), u"appeared meanwhile"_s);
        QVERIFY(leftovers(vault).isEmpty());
    }

    void failuresLeaveNoTemporaryFile_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("expectedErrno");
        // write does not make missing parent folders, whereas writePrivate does.
        QTest::newRow("missing folder") << u"Missing/n.md"_s << ENOENT;
        QTest::newRow("target is a folder") << u"Folder"_s << EISDIR;
    }
    void failuresLeaveNoTemporaryFile()
    {
        QFETCH(QString, target);
        QFETCH(int, expectedErrno);
        TempVault vault({ { u"Folder/inside.md"_s, u"x"_s } });
        FileError error;
        QVERIFY(
            !AtomicWriter::write(vault.path(target), "data", AtomicWriter::Mode::Replace, &error));
        // The kind is checked along with the number, as systemError is an errno for a failure of
        // kind System.
        QCOMPARE(error.kind, FileError::Kind::System);
        QCOMPARE(error.systemError, expectedErrno);
        QVERIFY(leftovers(vault).isEmpty());
        QCOMPARE(vault.entries(u"Folder"_s), QStringList { u"inside.md"_s });
    }

    void writesThroughSymlinks_data()
    {
        QTest::addColumn<QString>("linkTarget"); // as stored in the link; %1 = vault root
        QTest::addColumn<QString>("realFile");
        QTest::newRow("relative") << u"Real/n.md"_s << u"Real/n.md"_s;
        QTest::newRow("absolute") << u"%1/Real/n.md"_s << u"Real/n.md"_s;
        // Sub is a real folder, so ".." leads back to the vault's root, where Real lies.
        QTest::newRow("relative with ..") << u"Sub/../Real/n.md"_s << u"Real/n.md"_s;
        // Two links deep: link.md names hop.md, which names Real/n.md. Stopping after one step
        // would resolve to hop.md.
        QTest::newRow("chain") << u"hop.md"_s << u"Real/n.md"_s;
        // Through the folder link "Up" (to Real/Inner), ".." is Real for the kernel.
        QTest::newRow(".. after a folder link") << u"Up/../n.md"_s << u"Real/n.md"_s;
    }
    void writesThroughSymlinks()
    {
        QFETCH(QString, linkTarget);
        QFETCH(QString, realFile);
        // The n.md at the root is a decoy. Striking "Up/.." out of the link's text would leave
        // "n.md" and lead there; the kernel enters Real/Inner through Up, and ".." from there is
        // Real.
        TempVault vault({ { u"Real/n.md"_s, u"old"_s }, { u"Sub/"_s, QString() },
            { u"Real/Inner/"_s, QString() }, { u"n.md"_s, u"not this one"_s } });
        vault.symlink(u"Up"_s, u"Real/Inner"_s);
        vault.setMode(u"Real/n.md"_s, 0600);
        vault.symlink(u"hop.md"_s, u"Real/n.md"_s);
        // Only the absolute row holds the marker, and QString::arg warns when there is none to
        // replace.
        vault.symlink(
            u"link.md"_s, linkTarget.contains(u"%1"_s) ? linkTarget.arg(vault.root()) : linkTarget);

        QCOMPARE(*AtomicWriter::resolveTarget(vault.path(u"link.md"_s)), vault.path(realFile));
        QVERIFY(AtomicWriter::write(vault.path(u"link.md"_s), "new"));
        QVERIFY(QFileInfo(vault.path(u"link.md"_s)).isSymLink());
        QCOMPARE(vault.read(realFile), QByteArray("new"));
        QCOMPARE(vault.mode(realFile), 0600u);
        // A temporary file could be left beside the link or beside the file it leads to, so both
        // folders are searched.
        QVERIFY(leftovers(vault).isEmpty());
        QVERIFY(leftovers(vault, u"Real"_s).isEmpty());
    }

    void privateFilesAreOwnerOnly_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("new, in new folders") << false;
        QTest::newRow("replacing a readable file in a shared folder") << true;
    }
    void privateFilesAreOwnerOnly()
    {
        QFETCH(bool, existing);
        TempVault vault;
        const QString file = u"App/Cache/v.tasks.json"_s;
        // The write must tighten what is already there: the file from 0644 to 0600 and its folder
        // from 0755 to 0700.
        if (existing) {
            vault.write(file, u"old"_s);
            vault.setMode(file, 0644);
            vault.setMode(u"App/Cache"_s, 0755);
        }
        QVERIFY(AtomicWriter::writePrivate(vault.path(file), "task text"));
        QCOMPARE(vault.read(file), QByteArray("task text"));
        QCOMPARE(vault.mode(file), 0600u);
        QCOMPARE(vault.mode(u"App/Cache"_s), 0700u);
        // App is checked only when the write had to make it. In the other row it was there before,
        // and this test sets no mode for it.
        if (!existing)
            QCOMPARE(vault.mode(u"App"_s), 0700u);
        QVERIFY(leftovers(vault, u"App/Cache"_s).isEmpty());
    }

    // An own file's path is the program's: a link planted there is replaced, whatever it
    // names, and the file it named keeps its content.
    void privateWritesReplaceALinkItself_data()
    {
        QTest::addColumn<QString>("linkTarget");
        QTest::newRow("to a file") << u"Other/theirs.json"_s;
        QTest::newRow("to a pipe") << u"Other/pipe"_s;
        QTest::newRow("dangling") << u"Other/missing.json"_s;
    }
    void privateWritesReplaceALinkItself()
    {
        QFETCH(QString, linkTarget);
        TempVault vault({ { u"Other/theirs.json"_s, u"theirs"_s }, { u"App/"_s, QString() } });
        // Nothing reads from this pipe, so a write that followed the link and opened it in the
        // usual blocking way would wait there instead of finishing.
        QCOMPARE(::mkfifo(QFile::encodeName(vault.path(u"Other/pipe"_s)).constData(), 0600), 0);
        // A relative link is read from the folder it lies in, here App, so "../" is needed to
        // reach Other.
        vault.symlink(u"App/own.json"_s, u"../"_s + linkTarget);
        QVERIFY(AtomicWriter::writePrivate(vault.path(u"App/own.json"_s), "ours"));
        QVERIFY(!QFileInfo(vault.path(u"App/own.json"_s)).isSymLink());
        QCOMPARE(vault.read(u"App/own.json"_s), QByteArray("ours"));
        QCOMPARE(vault.mode(u"App/own.json"_s), 0600u);
        QCOMPARE(vault.read(u"Other/theirs.json"_s), QByteArray("theirs"));
        struct stat pipe = {};
        QCOMPARE(::lstat(QFile::encodeName(vault.path(u"Other/pipe"_s)).constData(), &pipe), 0);
        // A file renamed over the pipe would still be found by lstat; the type shows that the pipe
        // itself is there.
        QVERIFY(S_ISFIFO(pipe.st_mode));
        // For the dangling row: following the link would have created this file.
        QVERIFY(!vault.exists(u"Other/missing.json"_s));
    }

    void privateWritesLeaveWhatIsNoFileAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("expectedErrno");
        // rename would replace a pipe or a socket without complaint, so EINVAL has to come from
        // looking at the target first.
        QTest::newRow("pipe") << u"pipe"_s << EINVAL;
        QTest::newRow("socket") << u"socket"_s << EINVAL;
        QTest::newRow("folder") << u"folder"_s << EISDIR;
    }
    void privateWritesLeaveWhatIsNoFileAlone()
    {
        QFETCH(QString, kind);
        QFETCH(int, expectedErrno);
        TempVault vault({ { u"App/"_s, QString() } });
        const QString path = vault.path(u"App/own.json"_s);
        const QByteArray encoded = QFile::encodeName(path);
        int listening = -1;
        if (kind == u"pipe"_s) {
            QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
        } else if (kind == u"socket"_s) {
            // Binding is what puts the socket into the folder; it need not listen for that.
            listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            // sun_path is a short fixed array and qstrcpy checks no length. The path must be
            // strictly shorter than the array, to leave room for the closing zero.
            QVERIFY(size_t(encoded.size()) < sizeof(address.sun_path));
            qstrcpy(address.sun_path, encoded.constData());
            QCOMPARE(::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        } else {
            // A file inside makes own.json a folder, and one that is not empty.
            vault.write(u"App/own.json/inside"_s, u"x"_s);
        }
        struct stat before = {};
        QCOMPARE(::lstat(encoded.constData(), &before), 0);

        // Starts just before the write, so the single line counted below is the one the failure
        // logs.
        Log::Capture capture;
        FileError error;
        QVERIFY(!AtomicWriter::writePrivate(path, "ours", &error));
        // Closing the descriptor leaves the socket's name in the folder, so the lstat below still
        // finds it.
        if (listening >= 0)
            ::close(listening);
        QCOMPARE(error.systemError, expectedErrno);
        struct stat after = {};
        QCOMPARE(::lstat(encoded.constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        // st_mode holds the file type along with the permissions. With the same inode it shows
        // that the item was neither replaced nor had its mode changed.
        QCOMPARE(after.st_mode, before.st_mode);
        QVERIFY(leftovers(vault, u"App"_s).isEmpty());
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines().constFirst().text.contains(path));
    }

    // The link exists but its target does not, and the target is what counts for CreateNew. An
    // exclusive create on the link's own path would fail with EEXIST.
    void danglingSymlinkCreatesItsTarget()
    {
        TempVault vault({ { u"Real/"_s, QString() } });
        vault.symlink(u"link.md"_s, u"Real/new.md"_s);
        QVERIFY(
            AtomicWriter::write(vault.path(u"link.md"_s), "made", AtomicWriter::Mode::CreateNew));
        QVERIFY(QFileInfo(vault.path(u"link.md"_s)).isSymLink());
        QCOMPARE(vault.read(u"Real/new.md"_s), QByteArray("made"));
    }

    // Each link names the other, so following them has no end. The writer must give up with ELOOP,
    // the error the kernel reports for such a loop.
    void symlinkLoopFails()
    {
        TempVault vault;
        vault.symlink(u"a.md"_s, u"b.md"_s);
        vault.symlink(u"b.md"_s, u"a.md"_s);
        FileError error;
        QVERIFY(
            !AtomicWriter::write(vault.path(u"a.md"_s), "x", AtomicWriter::Mode::Replace, &error));
        QCOMPARE(error.systemError, ELOOP);
        QVERIFY(leftovers(vault).isEmpty());
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::AtomicWriterTest)
#include "atomicwritertest.moc"
