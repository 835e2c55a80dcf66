/*
 * Runs Qt Test cases on how SafeFileWriter reads and writes notes, with real files in a temporary
 * vault. Most cases go one way: fill a TempVault, read the note to get its text and stamp, change
 * the file behind the writer's back, then write with that stamp and check the result, the error
 * and the bytes on disk. Hooks on the writer place an outside change at an exact moment inside a
 * read or a write. A fresh writer and a fresh set of known versions are made for every test row,
 * so no case depends on an earlier one.
 */
#include <cerrno>
#include <memory>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "platform/logging/log.h"
#include "testlib/stalledinplacesave.h"
#include "testlib/tempvault.h"
#include "testlib/testmain.h"
#include "vault/indexing/knownnoteversions.h"
#include "vault/writing/safefilewriter.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

const QString note = u"Daily.md"_s;
// The emoji takes three bytes in UTF-8 but one QChar, so this text has 44 QChars and 46 bytes. A
// size check that counted characters would show up here.
const QString original = u"- [ ] buy milk\n- [x] call Anna ✅ 2024-05-01\n"_s;
// Same length as `original`: only a space became an x. A mix-up of the two can be seen in the text
// but not in the size.
const QString edited = u"- [x] buy milk\n- [x] call Anna ✅ 2024-05-01\n"_s;
// What another editor saves over `original`, in place and slowly.
const QByteArray outsideSave
    = "- [ ] buy milk\n- [x] call Anna ✅ 2024-05-01\n- [ ] from Obsidian\n";

// Any ".<name>.qrl-" file in the folder of `relative`.
QStringList temporaries(const TempVault &vault, const QString &relative)
{
    // QFileInfo gives "." as the path of a bare name. For "Daily.md" the folder becomes the empty
    // string, the vault's root; for "Shared/Real.md" it is "Shared".
    const QString folder
        = QFileInfo(relative).path() == u"."_s ? QString() : QFileInfo(relative).path();
    const QString prefix = u'.' + QFileInfo(relative).fileName() + u".qrl-"_s;
    QStringList found;
    const QStringList names = vault.entries(folder);
    for (const QString &name : names) {
        if (name.startsWith(prefix))
            found.append(name);
    }
    return found;
}

// Reads `relative` for editing; fails the test when it cannot.
SafeFileWriter::StableText readOrFail(
    const SafeFileWriter &files, const TempVault &vault, const QString &relative)
{
    SafeFileWriter::Error error;
    const std::optional<SafeFileWriter::StableText> read
        = files.readStable(vault.path(relative), &error);
    if (!read) {
        // QFAIL expands to a bare return, which a function with a result cannot use, so qFail is
        // called directly. It marks the test as failed but does not leave the calling test, which
        // goes on with an empty StableText.
        QTest::qFail(
            qPrintable(u"readStable failed: "_s + error.ioError.description()), __FILE__, __LINE__);
        return {};
    }
    return *read;
}

} // namespace

// Qt Test runs each private slot as a test, except init, cleanup and slots whose names end in
// _data. A _data slot fills the table for the test of the same name, which then runs once per row.
class SafeFileWriterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and every data row. The writer is built on *m_versions, so the
    // versions must exist first.
    void init()
    {
        // What earlier tests read and wrote, and their hooks, go with their writer.
        m_versions = std::make_unique<KnownNoteVersions>();
        m_files = std::make_unique<SafeFileWriter>(*m_versions);
    }
    // Runs after every row, failed ones too, so the variable set by the "private shown" row cannot
    // change what later tests log.
    void cleanup() { qunsetenv("QRL_LOG_PRIVATE"); }

    void readReturnsTextWithTheStampAfterIt()
    {
        TempVault vault({ { note, original } });
        // The odd nanoseconds matter: a stamp kept in milliseconds or microseconds would lose the
        // last digits and fail the comparison below.
        vault.setMtimeNs(note, 1'714'000'000'987'654'321);
        const SafeFileWriter::StableText read = readOrFail(*m_files, vault, note);
        QCOMPARE(read.text, original);
        QCOMPARE(read.mtime.mtimeNs, 1'714'000'000'987'654'321);
        // The size in the stamp counts bytes on disk, 46 here, not the 44 QChars of the text.
        QCOMPARE(read.mtime.size, original.toUtf8().size());
        QCOMPARE(read.mtime.inode, vault.inode(note));
    }

    void writeAfterOwnReadSucceeds()
    {
        TempVault vault({ { note, original } });
        const SafeFileWriter::StableText read = readOrFail(*m_files, vault, note);
        SafeFileWriter::Error error;
        QVERIFY(m_files->write(edited, vault.path(note), read.mtime, &error));
        QCOMPARE(vault.readText(note), edited);
        QVERIFY(temporaries(vault, note).isEmpty());
    }

    // A stamp holds time, size and inode, and a change in any one of them must be enough for a
    // conflict. Only the time has some slack: 0.5 ms off passes, 2 ms off in either direction does
    // not.
    void changesAfterTheRead_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("conflict");
        // Each row changes the note behind the writer's back after the read.
        QTest::newRow("time 0.002 s later") << u"later 2ms"_s << true;
        QTest::newRow("time 0.002 s earlier") << u"earlier 2ms"_s << true;
        QTest::newRow("time 0.0005 s later counts as unchanged") << u"later 0.5ms"_s << false;
        QTest::newRow("same time, other size") << u"rewrite longer"_s << true;
        QTest::newRow("same time and size, new inode") << u"replace same size"_s << true;
    }
    void changesAfterTheRead()
    {
        QFETCH(QString, change);
        QFETCH(bool, conflict);
        TempVault vault({ { note, original } });
        const SafeFileWriter::StableText read = readOrFail(*m_files, vault, note);
        const qint64 readTime = read.mtime.mtimeNs;

        QString current = original;
        if (change == u"later 2ms"_s) {
            vault.setMtimeNs(note, readTime + 2'000'000);
        } else if (change == u"earlier 2ms"_s) {
            vault.setMtimeNs(note, readTime - 2'000'000);
        } else if (change == u"later 0.5ms"_s) {
            vault.setMtimeNs(note, readTime + 500'000);
        } else if (change == u"rewrite longer"_s) {
            current = original + u"- [ ] added elsewhere\n"_s;
            vault.write(note, current);
            // Putting the old time back leaves the size as the only sign of the change.
            vault.setMtimeNs(note, readTime); // the clock did not tick
        } else if (change == u"replace same size"_s) {
            current = original;
            // "eggs" is as long as "milk", so the size stays equal. With the time restored as
            // well, only the new inode gives the change away.
            current.replace(u"milk"_s, u"eggs"_s);
            vault.replace(note, current.toUtf8());
            vault.setMtimeNs(note, readTime);
        }

        SafeFileWriter::Error error;
        const bool written = m_files->write(edited, vault.path(note), read.mtime, &error);
        // Checked before the two outcomes part, since a refused write must clean up just as a
        // successful one does.
        QVERIFY(temporaries(vault, note).isEmpty());
        if (!conflict) {
            QVERIFY(written);
            QCOMPARE(vault.readText(note), edited);
            return;
        }
        QVERIFY(!written);
        QCOMPARE(error.kind, SafeFileWriter::Error::Kind::Conflict);
        QCOMPARE(error.currentContent, current);
        QCOMPARE(error.currentMtime.mtimeNs, vault.mtimeNs(note));
        QCOMPARE(vault.readText(note), current); // untouched

        // The conflict's stamp belongs to its text: a transform of it writes cleanly.
        QString retried = current;
        // Each `current` still has the open "buy" line, so this edit changes something in every
        // conflict row. After the inode row, for example, "- [ ] buy eggs" becomes "- [x] buy
        // eggs".
        retried.replace(u"- [ ] buy"_s, u"- [x] buy"_s);
        QVERIFY(m_files->write(retried, vault.path(note), error.currentMtime, &error));
        QCOMPARE(vault.readText(note), retried);
        QVERIFY(temporaries(vault, note).isEmpty());
    }

    void writeWithoutExpectedTimeNeverConflicts()
    {
        TempVault vault({ { note, original } });
        const SafeFileWriter::StableText read = readOrFail(*m_files, vault, note);
        vault.write(note, u"changed a moment ago, and longer\n"_s);
        // Both the size and a time 5 s later differ from what was read, so with a stamp this write
        // would be a conflict. Passing nullopt turns the comparison off.
        vault.setMtimeNs(note, read.mtime.mtimeNs + 5'000'000'000);
        QVERIFY(m_files->write(edited, vault.path(note), std::nullopt));
        QCOMPARE(vault.readText(note), edited);
        QVERIFY(temporaries(vault, note).isEmpty());
    }

    void writeWithExpectedTimeCreatesAMissingFile()
    {
        TempVault vault({ { note, original } });
        const SafeFileWriter::StableText read = readOrFail(*m_files, vault, note);
        vault.remove(note);
        // The stamp belongs to another note. With no file at the target there is nothing to
        // compare it with and no outside text to lose, so the write creates the file.
        QVERIFY(m_files->write(edited, vault.path(u"Inbox.md"_s), read.mtime));
        QCOMPARE(vault.readText(u"Inbox.md"_s), edited);
        QVERIFY(temporaries(vault, u"Inbox.md"_s).isEmpty());
    }

    // Both the path and the system's reason count as private. By default the log hides the two,
    // and QRL_LOG_PRIVATE=1 shows them.
    void writeIntoAMissingFolderFailsWithOneLogLine_data()
    {
        QTest::addColumn<QByteArray>("showPrivate");
        QTest::addColumn<QString>("expectedLine"); // %1 = the target's path
        QTest::newRow("private hidden")
            << QByteArray() << u"Atomic write failed for <private>: <private>"_s;
        QTest::newRow("private shown")
            << QByteArray("1") << u"Atomic write failed for %1: No such file or directory"_s;
    }
    void writeIntoAMissingFolderFailsWithOneLogLine()
    {
        QFETCH(QByteArray, showPrivate);
        QFETCH(QString, expectedLine);
        if (!showPrivate.isEmpty())
            qputenv("QRL_LOG_PRIVATE", showPrivate);
        TempVault vault;
        const QString target = vault.path(u"Missing/Daily.md"_s);
        // Capturing starts just before the write, so the list below must match everything logged
        // from here on, in number, category, level and text.
        Log::Capture capture;
        SafeFileWriter::Error error;
        QVERIFY(!m_files->write(edited, target, std::nullopt, &error));
        QCOMPARE(error.kind, SafeFileWriter::Error::Kind::Io);
        QCOMPARE(error.ioError.systemError, ENOENT);
        const QList<Log::Line> expected {
            { u"SafeFileWriter"_s, Log::Level::Error,
                expectedLine.contains(u"%1"_s) ? expectedLine.arg(target) : expectedLine },
        };
        QCOMPARE(capture.lines(), expected);
        // A failed write must not create the missing parent folder on its way.
        QVERIFY(!vault.exists(u"Missing"_s));
        QVERIFY(temporaries(vault, u"Daily.md"_s).isEmpty());
    }

    void replaceFailureLeavesNoTemporaryFile()
    {
        // A folder where the note should be: the rename fails after the temporary file exists.
        TempVault vault({ { u"Daily.md/keep.md"_s, u"x"_s } });
        Log::Capture capture;
        SafeFileWriter::Error error;
        QVERIFY(!m_files->write(edited, vault.path(note), std::nullopt, &error));
        QCOMPARE(error.kind, SafeFileWriter::Error::Kind::Io);
        QCOMPARE(capture.texts(u"SafeFileWriter").size(), 1);
        QVERIFY(temporaries(vault, note).isEmpty());
        QCOMPARE(vault.entries(note), QStringList { u"keep.md"_s });
    }

    // Both failures are ordinary events that the caller learns from the return value. Only a write
    // that fails on I/O puts an error in the log, as the two tests above check.
    void conflictsAndReadFailuresAreNotLogged()
    {
        TempVault vault({ { note, original } });
        const SafeFileWriter::StableText read = readOrFail(*m_files, vault, note);
        // 2 ms is beyond the tolerated difference, so the write below ends as a conflict.
        vault.shiftMtimeNs(note, 2'000'000);
        Log::Capture capture;
        QVERIFY(!m_files->write(edited, vault.path(note), read.mtime));
        QVERIFY(!m_files->readStable(vault.path(u"absent.md"_s)));
        QVERIFY(capture.lines().isEmpty());
    }

    void readRejectsTextThatIsNotUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // 0xE9 opens a three-byte sequence in UTF-8, but a space follows. When editing these
        // literals, keep a character that is not a hex digit after each escape, or the compiler
        // takes it as part of the escape.
        QTest::newRow("ISO Latin-1") << QByteArray("- [ ] caf\xe9 au lait\n");
        QTest::newRow("lone continuation byte") << QByteArray("- [ ] a\x80z\n");
        // These are the first two of the three bytes of ✅, so the decoder must also report a
        // sequence still open when the input ends.
        QTest::newRow("truncated at the end") << QByteArray("- [ ] \xe2\x9c");
        // 0xC0 0xAF would spell "/" (0x2F) in two bytes where one is enough, which UTF-8 forbids.
        QTest::newRow("overlong slash") << QByteArray("- [ ] \xc0\xaf\n");
        // The three bytes would give U+D800, half of a UTF-16 pair and not a character of its own.
        QTest::newRow("encoded surrogate") << QByteArray("- [ ] \xed\xa0\x80\n");
        // The four bytes would give U+110000, one past the last code point.
        QTest::newRow("beyond U+10FFFF") << QByteArray("- [ ] \xf4\x90\x80\x80\n");
    }
    void readRejectsTextThatIsNotUtf8()
    {
        QFETCH(QByteArray, bytes);
        TempVault vault({ { note, bytes } });
        SafeFileWriter::Error error;
        // Bad bytes must fail the read. Replacing them with U+FFFD would let a later write store
        // the replacements over the user's own bytes.
        QVERIFY(!m_files->readStable(vault.path(note), &error));
        QCOMPARE(error.kind, SafeFileWriter::Error::Kind::Io);
        QCOMPARE(error.ioError.kind, FileError::Kind::InvalidEncoding);
    }

    void readAcceptsUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("CR LF kept")
            << QByteArray("- [ ] a\r\n- [ ] b\r\n") << u"- [ ] a\r\n- [ ] b\r\n"_s;
        QTest::newRow("emoji with and without U+FE0F")
            << QByteArray("- [ ] \xf0\x9f\x93\x85 2024-05-03 \xe2\x9c\x85\xef\xb8\x8f\n")
            << u"- [ ] 📅 2024-05-03 ✅\uFE0F\n"_s;
        // The length is given because QByteArray would otherwise stop at the NUL and hold just
        // "a". The _s literal knows its own length and needs no such help.
        QTest::newRow("NUL is valid") << QByteArray("a\0b", 3) << QString(u"a\0b"_s);
        QTest::newRow("leading byte-order mark dropped")
            << QByteArray("\xef\xbb\xbf- [ ] a") << u"- [ ] a"_s;
    }
    void readAcceptsUtf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        TempVault vault({ { note, bytes } });
        QCOMPARE(readOrFail(*m_files, vault, note).text, text);
    }

    void writtenTextIsUtf8ByteForByte()
    {
        TempVault vault;
        // CR LF, a tab and characters of two, three and four bytes or of surrogate pairs would
        // each show a newline translation or a wrong encoding.
        const QString text = u"- [ ] Zürich 🔺 📅 2024-05-03\r\n\tnotes\n"_s;
        QVERIFY(m_files->write(text, vault.path(note), std::nullopt));
        QCOMPARE(vault.read(note), text.toUtf8());
        QCOMPARE(readOrFail(*m_files, vault, note).text, text);
    }

    void missingFileCannotBeRead()
    {
        TempVault vault;
        SafeFileWriter::Error error;
        QVERIFY(!m_files->readStable(vault.path(note), &error));
        QCOMPARE(error.kind, SafeFileWriter::Error::Kind::Io);
        QCOMPARE(error.ioError.systemError, ENOENT);
    }

    // The two kinds of item have different error codes, so a caller can tell a folder from other
    // things that are not regular files.
    void itemsThatAreNotFilesFailAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("systemError");
        QTest::newRow("folder") << u"folder"_s << EISDIR;
        // A blocking read would wait for a writer that never comes.
        QTest::newRow("pipe") << u"pipe"_s << EINVAL;
    }
    void itemsThatAreNotFilesFailAtOnce()
    {
        QFETCH(QString, kind);
        QFETCH(int, systemError);
        TempVault vault;
        if (kind == u"folder"_s)
            vault.makeFolder(note);
        else
            QCOMPARE(::mkfifo(QFile::encodeName(vault.path(note)).constData(), 0600), 0);
        SafeFileWriter::Error error;
        QVERIFY(!m_files->readStable(vault.path(note), &error));
        QCOMPARE(error.kind, SafeFileWriter::Error::Kind::Io);
        QCOMPARE(error.ioError.systemError, systemError);
    }

    void fileThatKeepsChangingFailsAfterThreeReads()
    {
        TempVault vault({ { note, original } });
        int reads = 0;
        // The hook runs inside readStable after each attempt, and its change is noticed there, so
        // no attempt ever counts as settled. It refers to locals of this test, which is fine
        // because init() replaces the writer before the next one.
        m_files->setAfterReadHookForTesting([&](const QString &) {
            ++reads;
            vault.shiftMtimeNs(note, 10'000'000);
        });
        SafeFileWriter::Error error;
        QVERIFY(!m_files->readStable(vault.path(note), &error));
        QCOMPARE(reads, 3);
        QCOMPARE(error.kind, SafeFileWriter::Error::Kind::Io);
        QCOMPARE(error.ioError.kind, FileError::Kind::Unstable);
    }

    void fileThatSettlesIsReadAgain_data()
    {
        QTest::addColumn<int>("unsettledReads");
        QTest::addColumn<QString>("how");
        QTest::newRow("one time change") << 1 << u"time"_s;
        // Two disturbed reads leave the third as the last one allowed, so this row sits right at
        // the limit of three.
        QTest::newRow("two time changes") << 2 << u"time"_s;
        QTest::newRow("same-time rewrite") << 1 << u"content"_s;
    }
    void fileThatSettlesIsReadAgain()
    {
        QFETCH(int, unsettledReads);
        QFETCH(QString, how);
        TempVault vault({ { note, original } });
        int reads = 0;
        m_files->setAfterReadHookForTesting([&](const QString &) {
            // With unsettledReads = 1 the first call counts to 1 and disturbs the file; the second
            // counts to 2 and returns, so that read stands. The total is therefore one more than
            // the disturbed reads.
            if (++reads > unsettledReads)
                return;
            if (how == u"time"_s) {
                vault.shiftMtimeNs(note, 2'000'000);
            } else {
                // The time is taken before the rewrite and put back after it, so the read can
                // notice only the different size: the new text is five bytes longer than before.
                const qint64 time = vault.mtimeNs(note);
                vault.write(note, edited + u"more\n"_s);
                vault.setMtimeNs(note, time);
            }
        });
        const SafeFileWriter::StableText read = readOrFail(*m_files, vault, note);
        QCOMPARE(reads, unsettledReads + 1);
        QCOMPARE(read.text, how == u"time"_s ? original : edited + u"more\n"_s);
        QCOMPARE(read.mtime.mtimeNs, vault.mtimeNs(note));
    }

    void conflictWhoseReReadFailsIsIo()
    {
        TempVault vault({ { note, original } });
        const SafeFileWriter::StableText read = readOrFail(*m_files, vault, note);
        vault.shiftMtimeNs(note, 2'000'000);
        // Set after the first read, so it disturbs only the read that the conflicting write makes
        // to fill in currentContent. That read never settles, and without a text that matches its
        // stamp the write must report Io, not Conflict.
        m_files->setAfterReadHookForTesting(
            [&](const QString &) { vault.shiftMtimeNs(note, 2'000'000); });
        SafeFileWriter::Error error;
        QVERIFY(!m_files->write(edited, vault.path(note), read.mtime, &error));
        QCOMPARE(error.kind, SafeFileWriter::Error::Kind::Io);
        QCOMPARE(error.ioError.kind, FileError::Kind::Unstable);
        QCOMPARE(vault.readText(note), original);
    }

    void symlinkedNoteIsWrittenThroughItsLink()
    {
        TempVault vault({ { u"Shared/Real.md"_s, original } });
        vault.symlink(note, u"Shared/Real.md"_s);
        vault.setMtimeNs(u"Shared/Real.md"_s, 1'714'000'000'000'000'000);

        const SafeFileWriter::StableText read = readOrFail(*m_files, vault, note);
        QCOMPARE(read.mtime.mtimeNs, 1'714'000'000'000'000'000); // the target's time
        QVERIFY(m_files->write(edited, vault.path(note), read.mtime));
        QVERIFY(QFileInfo(vault.path(note)).isSymLink());
        QCOMPARE(vault.readText(u"Shared/Real.md"_s), edited);
        // Temporary files are looked for beside the link and beside the real note, since the name
        // and folder of one could be built from either path.
        QVERIFY(temporaries(vault, note).isEmpty());
        QVERIFY(temporaries(vault, u"Shared/Real.md"_s).isEmpty());

        // A change to the real note is seen through the link.
        const SafeFileWriter::StableText again = readOrFail(*m_files, vault, note);
        // Only the real note is touched. A stamp taken from the link itself would stay the same
        // and miss this change.
        vault.shiftMtimeNs(u"Shared/Real.md"_s, 2'000'000);
        SafeFileWriter::Error error;
        QVERIFY(!m_files->write(original, vault.path(note), again.mtime, &error));
        QCOMPARE(error.kind, SafeFileWriter::Error::Kind::Conflict);
        QCOMPARE(error.currentContent, edited);
    }

    void modeSurvivesTheWrite()
    {
        TempVault vault({ { note, original } });
        // 0640 differs from the usual 0644 and 0600 of new files, so a replacement that kept its
        // default mode would be caught.
        vault.setMode(note, 0640);
        const SafeFileWriter::StableText read = readOrFail(*m_files, vault, note);
        QVERIFY(m_files->write(edited, vault.path(note), read.mtime));
        QCOMPARE(vault.mode(note), 0640u);
    }
    void outsideSaveAtTheSwapIsPutBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("saved by rename") << u"rename"_s;
        QTest::newRow("saved into the file, same size") << u"in place"_s;
        QTest::newRow("saved into the file, truncated") << u"truncated"_s;
    }
    void outsideSaveAtTheSwapIsPutBack()
    {
        // The outside save lands after the write's last look, in the moment before the swap.
        QFETCH(QString, how);
        TempVault vault({ { note, original } });
        // An old time lets the note count as settled at once and makes sure that the outside save,
        // stamped with the present, differs from the stamp that was read.
        vault.setMtimeNs(note, 1'714'000'000'000'000'000);
        const SafeFileWriter::StableText read = readOrFail(*m_files, vault, note);
        QString outside = original;
        outside.replace(u"milk"_s, u"eggs"_s);
        // 11 bytes instead of 46. The other rows keep the size, so this one covers a save that
        // also shrinks the file.
        if (how == u"truncated"_s)
            outside = u"- [ ] eggs\n"_s;
        m_files->setBeforeSwapHookForTesting([&](const QString &) {
            if (how == u"rename"_s)
                vault.replace(note, outside.toUtf8());
            else
                vault.write(note, outside);
        });
        SafeFileWriter::Error error;
        QVERIFY(!m_files->write(edited, vault.path(note), read.mtime, &error));
        QCOMPARE(error.kind, SafeFileWriter::Error::Kind::Conflict);
        QCOMPARE(error.currentContent, outside);
        // The write has already put its own text in place when it notices the outside save, so
        // refusing is not enough: the other text must be back under the note's name.
        QCOMPARE(vault.readText(note), outside);
        QVERIFY(temporaries(vault, note).isEmpty());
    }

    void recentlyChangedFileIsReadOnceSettled()
    {
        // A file changed a moment ago may be half way through an in-place save.
        TempVault vault({ { note, u"- [ ] first half of a longer no"_s } });
        const qint64 changed = vault.mtimeNs(note);
        qint64 readAt = 0;
        m_files->setAfterReadHookForTesting(
            [&](const QString &) { readAt = QDateTime::currentMSecsSinceEpoch(); });
        readOrFail(*m_files, vault, note);
        // readAt is in milliseconds and the file's time in nanoseconds, hence the factor. A file
        // changed at 5,000 ms and read at 5,200 ms gives 200,000,000, which passes. The product is
        // near 1.7e18 and fits a qint64. On failure the measured gap is printed.
        QVERIFY2(readAt * 1'000'000 - changed >= 190'000'000,
            qPrintable(QString::number(readAt * 1'000'000 - changed)));
    }

    // Rows shared by two tests. The _data ending keeps Qt Test from running this slot as a test of
    // its own.
    void stalledSaves_data()
    {
        QTest::addColumn<int>("stallMs");
        QTest::newRow("stalled 0.3 s") << 300;
        QTest::newRow("stalled 0.6 s") << 600;
        QTest::newRow("stalled 1.0 s") << 1000;
    }

    void shrunkNoteIsReadOnceTheSaveIsWhole_data() { stalledSaves_data(); }
    void shrunkNoteIsReadOnceTheSaveIsWhole()
    {
        // Read once with its tasks, then truncated by an editor that writes the rest later.
        QFETCH(int, stallMs);
        TempVault vault({ { note, original } });
        vault.setMtimeNs(note, 1'714'000'000'000'000'000);
        // This read must go through the same writer and versions as the later one: having seen the
        // longer text is what makes the sudden shrinking suspicious.
        readOrFail(*m_files, vault, note);
        Test::StalledInPlaceSave save(
            vault.path(note), outsideSave, std::chrono::milliseconds(stallMs));
        // The read has to outlast the stall, up to 1 s here, and return the whole save, neither
        // the empty state nor a part of it.
        QCOMPARE(readOrFail(*m_files, vault, note).text, QString::fromUtf8(outsideSave));
    }

    void emptiedNoteStillReads_data()
    {
        QTest::addColumn<qint64>("emptiedAgoNs");
        QTest::newRow("a moment ago") << qint64(0);
        QTest::newRow("long ago") << qint64(60'000'000'000);
    }
    void emptiedNoteStillReads()
    {
        // A user who really emptied a note can still add to it.
        QFETCH(qint64, emptiedAgoNs);
        TempVault vault({ { note, original } });
        vault.setMtimeNs(note, 1'714'000'000'000'000'000);
        readOrFail(*m_files, vault, note);
        vault.write(note, QByteArray());
        // The shift starts from the time of the emptying write just above. Zero leaves it there;
        // the other row moves it back by 60 s.
        vault.shiftMtimeNs(note, -emptiedAgoNs);
        // The known longer version makes the empty file look like a stalled save, but no rest ever
        // comes. The read must give up waiting and return the empty text with a usable stamp, not
        // fail as unstable.
        const SafeFileWriter::StableText read = readOrFail(*m_files, vault, note);
        QCOMPARE(read.text, QString());
        QVERIFY(m_files->write(u"- [ ] added\n"_s, vault.path(note), read.mtime));
        QCOMPARE(vault.readText(note), u"- [ ] added\n"_s);
    }

    void saveIntoTheDisplacedFileGoesBack_data() { stalledSaves_data(); }
    void saveIntoTheDisplacedFileGoesBack()
    {
        // Nothing known of the note: its truncated state reads as settled, and the write swaps
        // out the file the editor is about to write the rest into.
        QFETCH(int, stallMs);
        TempVault vault({ { note, original } });
        Test::StalledInPlaceSave save(
            vault.path(note), outsideSave, std::chrono::milliseconds(stallMs));
        const SafeFileWriter::StableText read = readOrFail(*m_files, vault, note);
        // Confirms the setup: the read returned the truncated state, so the write below starts
        // from a stamp that matches it.
        QCOMPARE(read.text, QString());
        SafeFileWriter::Error error;
        const bool written
            = m_files->write(u"- [ ] added\n"_s, vault.path(note), read.mtime, &error);
        // Called before the first check, because a failing QVERIFY returns from the function at
        // once.
        save.finish();
        QVERIFY(!written);
        QCOMPARE(error.kind, SafeFileWriter::Error::Kind::Conflict);
        QCOMPARE(error.currentContent, QString::fromUtf8(outsideSave));
        // The editor's text arrives in the file that was swapped out, so the write must notice it
        // there and return that file to the note's name. "- [ ] added" is given up and left to the
        // caller to retry.
        QCOMPARE(vault.read(note), outsideSave);
        QVERIFY(temporaries(vault, note).isEmpty());
    }

    void writesLandOnTheFileThatWasRead()
    {
        // "lnk" leads to Deep/Inner, so the note's "../X" is Deep/X for the kernel, while
        // cleaning "lnk/../X" as text gives the vault's own X.
        TempVault vault({ { u"Deep/Inner/"_s, QString() }, { u"Deep/X/a.md"_s, u"right\n"_s },
            { u"X/a.md"_s, u"wrong\n"_s } });
        vault.symlink(u"lnk"_s, u"Deep/Inner"_s);
        vault.symlink(u"Deep/Inner/a.md"_s, u"../X/a.md"_s);
        vault.setMtimeNs(u"Deep/X/a.md"_s, 1'714'000'000'000'000'000);
        // The kernel goes from lnk/a.md to Deep/Inner/a.md, then along ../X/a.md from Deep/Inner
        // to Deep/X/a.md. The write has to resolve the path in the same way as the read.
        const SafeFileWriter::StableText read = readOrFail(*m_files, vault, u"lnk/a.md"_s);
        QCOMPARE(read.text, u"right\n"_s);
        QVERIFY(m_files->write(u"edited\n"_s, vault.path(u"lnk/a.md"_s), read.mtime));
        QCOMPARE(vault.readText(u"Deep/X/a.md"_s), u"edited\n"_s);
        QCOMPARE(vault.readText(u"X/a.md"_s), u"wrong\n"_s);
    }

    void linksLeadOnlyToExistingNotes_data()
    {
        QTest::addColumn<QString>("linkTarget");
        QTest::addColumn<int>("systemError"); // 0: written through
        QTest::newRow("a note") << u"Real/n.md"_s << 0;
        QTest::newRow("a note, upper-case extension") << u"Real/N.MD"_s << 0;
        QTest::newRow("a file that is not a note") << u"Real/bashrc"_s << EPERM;
        QTest::newRow("a folder named like a note") << u"Real/folder.md"_s << EPERM;
        QTest::newRow("a fifo named like a note") << u"Real/fifo.md"_s << EPERM;
        // A missing note at a plain path is created, but a link to nothing is refused, so a write
        // never makes a new file at a place chosen by a link.
        QTest::newRow("nothing (dangling)") << u"Real/new.md"_s << ENOENT;
    }
    void linksLeadOnlyToExistingNotes()
    {
        QFETCH(QString, linkTarget);
        QFETCH(int, systemError);
        // n.md and N.MD start with the same text, so the rows still hold on a file system that
        // ignores case and sees them as one file.
        TempVault vault({ { u"Real/n.md"_s, original }, { u"Real/N.MD"_s, original },
            { u"Real/bashrc"_s, u"export PATH\n"_s }, { u"Real/folder.md/"_s, QString() } });
        QCOMPARE(::mkfifo(QFile::encodeName(vault.path(u"Real/fifo.md"_s)).constData(), 0600), 0);
        vault.symlink(u"Inbox.md"_s, linkTarget);
        SafeFileWriter::Error error;
        const bool written
            = m_files->write(edited, vault.path(u"Inbox.md"_s), std::nullopt, &error);
        QCOMPARE(written, systemError == 0);
        if (written) {
            QCOMPARE(vault.readText(linkTarget), edited);
            return;
        }
        QCOMPARE(error.kind, SafeFileWriter::Error::Kind::Io);
        QCOMPARE(error.ioError.systemError, systemError);
        // Checked in every refused row, not just the one that links to it, along with the dangling
        // target that must not have appeared.
        QCOMPARE(vault.read(u"Real/bashrc"_s), QByteArray("export PATH\n"));
        QVERIFY(!vault.exists(u"Real/new.md"_s));
        QVERIFY(temporaries(vault, linkTarget).isEmpty());
    }

    void readOnlyNoteIsRefused()
    {
        TempVault vault({ { note, original } });
        // Replacing a file by rename needs write permission on its folder, not on the file itself.
        // The system alone would let the swap through, so the writer has to look at the note's own
        // mode.
        vault.setMode(note, 0444);
        SafeFileWriter::Error error;
        QVERIFY(!m_files->write(edited, vault.path(note), std::nullopt, &error));
        QCOMPARE(error.kind, SafeFileWriter::Error::Kind::Io);
        QCOMPARE(error.ioError.systemError, EACCES);
        QCOMPARE(vault.readText(note), original);
        QCOMPARE(vault.mode(note), 0444u);
    }

    void itemsThatAreNotFilesAreNotReplaced()
    {
        TempVault vault;
        QCOMPARE(::mkfifo(QFile::encodeName(vault.path(note)).constData(), 0600), 0);
        SafeFileWriter::Error error;
        QVERIFY(!m_files->write(edited, vault.path(note), std::nullopt, &error));
        // A pipe at the note's own path gives EINVAL; reached through a link, as in the test
        // above, it gives EPERM.
        QCOMPARE(error.ioError.systemError, EINVAL);
        // The word struct is needed because the function stat hides the type of the same name.
        // lstat looks at the item without opening it, which for a pipe could block.
        struct stat info = {};
        QCOMPARE(::lstat(QFile::encodeName(vault.path(note)).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
    }

    void byteOrderMarkIsKept_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("with a mark")
            << QByteArray("\xEF\xBB\xBF- [ ] a\n") << QByteArray("\xEF\xBB\xBF- [x] a\n");
        QTest::newRow("without") << QByteArray("- [ ] a\n") << QByteArray("- [x] a\n");
    }
    // Reading drops the mark from the text, so the caller cannot hand it back. The writer has to
    // restore it when the note had one and must not add it when there was none.
    void byteOrderMarkIsKept()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, written);
        TempVault vault({ { note, bytes } });
        vault.setMtimeNs(note, 1'714'000'000'000'000'000);
        const SafeFileWriter::StableText read = readOrFail(*m_files, vault, note);
        QCOMPARE(read.text, u"- [ ] a\n"_s);
        QVERIFY(m_files->write(u"- [x] a\n"_s, vault.path(note), read.mtime));
        QCOMPARE(vault.read(note), written);
    }

    void hooksRunOnlyForTheirOwnWriter()
    {
        // Two writers over the same versions: a test's hook on one never reaches the other's
        // reads and writes, which may run on any thread meanwhile.
        TempVault vault({ { note, original } });
        vault.setMtimeNs(note, 1'714'000'000'000'000'000);
        int reads = 0;
        int swaps = 0;
        m_files->setAfterReadHookForTesting([&reads](const QString &) { ++reads; });
        m_files->setBeforeSwapHookForTesting([&swaps](const QString &) { ++swaps; });
        const SafeFileWriter other(*m_versions);
        const SafeFileWriter::StableText read = readOrFail(other, vault, note);
        QVERIFY(other.write(edited, vault.path(note), read.mtime));
        QCOMPARE(reads, 0);
        QCOMPARE(swaps, 0);

        const SafeFileWriter::StableText again = readOrFail(*m_files, vault, note);
        // The note holds `edited` by now, so writing `original` is a real change. The count of one
        // read also shows that a write without a conflict does not trigger the read hook.
        QVERIFY(m_files->write(original, vault.path(note), again.mtime));
        QCOMPARE(reads, 1);
        QCOMPARE(swaps, 1);
    }

private:
    // Declared before the writer because members are destroyed in reverse order: the writer built
    // on these versions goes first.
    std::unique_ptr<KnownNoteVersions> m_versions;
    std::unique_ptr<SafeFileWriter> m_files;
};

} // namespace Quorrel

// The macro stands outside the namespace, so it needs the qualified name. The class has Q_OBJECT
// in a .cpp file, which is why moc's output is included right below.
QRL_TEST_MAIN(Quorrel::SafeFileWriterTest)
#include "safefilewritertest.moc"
