/*
 * Checks how NoteLoader turns a vault folder into notes: which files the walk picks, how bytes
 * become text, what is left out and logged, and whether parallel reads keep each text with its own
 * file. Most tests fill a temporary vault, run a fresh loader over it and compare the returned
 * notes, by path relative to the root, with what was written. The loader also writes progress
 * messages to a trace file, and several tests read it back to tell files found from notes parsed.
 * That file has one fixed path for the whole run, so init() deletes it before each test function
 * and data row. The last test calls the static path filters alone, without a disk.
 */
#include <algorithm>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/logging/log.h"
#include "testlib/fakeclock.h"
#include "testlib/tempvault.h"
#include "testlib/testmain.h"
#include "vault/indexing/noteloader.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::FakeClock;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

// Id and name are fixed, since the tests tell vaults apart by folder alone. The folder is not
// checked here, so a path that does not exist can be passed on to the loader.
Vault vaultAt(const QString &folder)
{
    Vault vault;
    vault.id = u"test"_s;
    vault.name = u"Test"_s;
    vault.path = QUrl::fromLocalFile(folder);
    return vault;
}

// The loaded notes' paths relative to the vault root, sorted.
QStringList relativePaths(const QList<Note> &notes, const TempVault &vault)
{
    QStringList paths;
    for (const Note &note : notes)
        paths.append(QDir(vault.root()).relativeFilePath(note.path.toLocalFile()));
    // Sorting makes the comparison independent of the walk's order. It goes by character code,
    // capitals first: Plan.MD, then Projects/..., then plan.md.
    paths.sort();
    return paths;
}

// The messages of the trace file, without their time stamps.
QStringList traceMessages(const QString &traceFile)
{
    QFile file(traceFile);
    // A trace that was never written gives an empty list, so a test that expects messages fails on
    // its comparison.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList messages;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // A line reads as a stamp in brackets, then the message. The cut is at the first "] ", so
        // a later one inside the message stays. Pieces without it, such as the empty one after the
        // last line break, are dropped.
        const qsizetype end = line.indexOf("] ");
        if (end >= 0)
            messages.append(QString::fromUtf8(line.mid(end + 2)));
    }
    return messages;
}

} // namespace

// One object serves every test, so the scratch folder, clock and reader pool are shared, while
// each test makes its own vault and loader.
class NoteLoaderTest : public QObject {
    Q_OBJECT

private:
    // Keeps the trace's log lines out of the test output.
    Log::Capture m_quiet;
    // Holds the trace file outside the vaults, so that it can't turn up in a walk.
    QTemporaryDir m_scratch;
    // Declared before the pool and so destroyed after it. QThreadPool's destructor waits for its
    // running work, so no reader can outlive the clock or the scratch folder.
    FakeClock m_clock;
    // Whose idle threads read notes while the loader walks.
    QThreadPool m_readers;
    QString traceFile() const { return m_scratch.filePath(u"trace.log"_s); }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. Without it, messages of an
    // earlier run could satisfy a contains() check or spoil an exact comparison.
    void init() { QFile::remove(traceFile()); }

    void walkKeepsMarkdownNotesOutsideHiddenAndToolFolders()
    {
        // Plan.MD and plan.md must be two files, so this needs a file system that tells letter
        // case apart. The other rows cover a wrong or absent extension, tool folders, other hidden
        // folders at the root and deeper down, and a hidden note.
        TempVault vault({
            { u"Plan.MD"_s, u"- [ ] upper"_s },
            { u"plan.md"_s, u"- [ ] lower"_s },
            { u"plan.markdown"_s, u"- [ ] no"_s },
            { u"plan.txt"_s, u"- [ ] no"_s },
            { u"Projects/Deep/Nested/task.md"_s, u"- [ ] deep"_s },
            { u".obsidian/workspace.md"_s, u"- [ ] no"_s },
            { u".trash/old.md"_s, u"- [ ] no"_s },
            { u".git/info.md"_s, u"- [ ] no"_s },
            { u".hidden/secret.md"_s, u"- [ ] no"_s },
            { u".dotted.md"_s, u"- [ ] no"_s },
            { u"Projects/.cache/c.md"_s, u"- [ ] no"_s },
            { u"md"_s, u"no extension"_s },
        });
        // A folder whose name looks like a note is a candidate that cannot be read.
        vault.makeFolder(u"Folder.md"_s);

        NoteLoader loader(m_clock, traceFile(), &m_readers);
        const QList<Note> notes = loader.loadNotes(vaultAt(vault.root()));
        QCOMPARE(relativePaths(notes, vault),
            QStringList({ u"Plan.MD"_s, u"Projects/Deep/Nested/task.md"_s, u"plan.md"_s }));
        const QStringList trace = traceMessages(traceFile());
        // The four found are Plan.MD, plan.md, task.md and the folder Folder.md. Candidates are
        // counted by name, and the folder drops out only when it is read, which leaves three
        // parsed.
        QVERIFY(trace.contains(u"loadNotes: Found 4 .md files, now parsing..."_s));
        QVERIFY(trace.contains(u"loadNotes: Successfully parsed 3 notes"_s));
    }

    void noteCarriesTextTitleAndLocation()
    {
        TempVault vault({ { u"Trip plan.md"_s, u"---\nkind: trip\n---\n- [ ] pack"_s } });
        NoteLoader loader(m_clock, traceFile(), &m_readers);
        const QList<Note> notes = loader.loadNotes(vaultAt(vault.root()));
        QCOMPARE(notes.size(), 1);
        const QUrl url = QUrl::fromLocalFile(vault.path(u"Trip plan.md"_s));
        QCOMPARE(notes[0].path, url);
        // The id is the file URL with the space encoded, while the title keeps the space and loses
        // the extension. The root is put in as it is, so the comparison relies on a temporary path
        // without characters that need encoding.
        QCOMPARE(notes[0].id, u"file://"_s + vault.root() + u"/Trip%20plan.md"_s);
        QCOMPARE(notes[0].title, u"Trip plan"_s);
        // The front matter is parsed into its own map and still stays in the content, so line
        // numbers counted in the content match the file.
        QCOMPARE(notes[0].content, u"---\nkind: trip\n---\n- [ ] pack"_s);
        QCOMPARE(notes[0].frontmatter.value(u"kind"_s), u"trip"_s);
    }

    void decodesUtf8ElseLatin1_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("utf-8") << QByteArray("- [ ] caf\xc3\xa9") << u"- [ ] café"_s;
        // A lone E9 byte is not valid UTF-8, so the whole text is read as Latin-1, where E9 is é.
        // The row above spells the same letter with two bytes, C3 A9, and both must give the same
        // text.
        QTest::newRow("latin-1") << QByteArray("- [ ] caf\xe9") << u"- [ ] café"_s;
        QTest::newRow("utf-8, byte-order mark")
            << QByteArray("\xef\xbb\xbf- [ ] a") << u"- [ ] a"_s;
        // The length is passed because the bytes contain zeros, at which a plain C string would
        // end. FF can't occur in UTF-8, so each of the six bytes becomes one Latin-1 character,
        // zeros included.
        QTest::newRow("utf-16 is not utf-8")
            << QByteArray("\xff\xfe-\0 \0", 6) << QString::fromLatin1("\xff\xfe-\0 \0", 6);
        // An empty file is still a note: the test expects one note with an empty text, not a
        // missing one.
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void decodesUtf8ElseLatin1()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        TempVault vault({ { u"note.md"_s, bytes } });
        NoteLoader loader(m_clock, traceFile(), &m_readers);
        const QList<Note> notes = loader.loadNotes(vaultAt(vault.root()));
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0].content, text);
    }

    // A thread decodes each note into the room its last text took: a text still held keeps
    // what was read, whatever the same thread reads next.
    void textsReadOnOneThreadStayAsRead_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        // The rows vary what the second read would do to a shared buffer: outgrow it, fill only
        // part of it, take the Latin-1 way of decoding, or write nothing.
        QTest::newRow("longer next")
            << QByteArray("- [ ] a") << QByteArray("- [ ] caf\xc3\xa9 longer");
        QTest::newRow("shorter next") << QByteArray("- [ ] a longer one") << QByteArray("- [ ] b");
        QTest::newRow("latin-1 next")
            << QByteArray("- [ ] caf\xc3\xa9") << QByteArray("- [ ] caf\xe9");
        QTest::newRow("empty next") << QByteArray("- [ ] a") << QByteArray();
    }

    void textsReadOnOneThreadStayAsRead()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        TempVault vault({ { u"first.md"_s, first }, { u"second.md"_s, second } });
        NoteLoader loader(m_clock, traceFile(), &m_readers);
        // readNoteText() is called directly so that all reads happen on this thread. Through
        // loadNotes() they could land on different threads and never meet the same buffer.
        const std::optional<QString> kept = loader.readNoteText(vault.path(u"first.md"_s));
        QVERIFY(kept);
        // Decoded separately from the raw bytes, so the expected text does not depend on the
        // buffer under test.
        const QString expected = NoteLoader::decode(first);
        QCOMPARE(*kept, expected);
        std::optional<QString> next = loader.readNoteText(vault.path(u"second.md"_s));
        QVERIFY(next);
        QCOMPARE(*next, NoteLoader::decode(second));
        // The first text is compared again after the second read, while both are held. This is
        // where an overwritten buffer would show.
        QCOMPARE(*kept, expected);
        // Let go, its room takes the next read, which the one before must not see either.
        next.reset();
        // Only next was let go; kept is still held. This read may therefore take the freed room,
        // and the read after it must then leave again untouched.
        const std::optional<QString> again = loader.readNoteText(vault.path(u"first.md"_s));
        QVERIFY(again);
        QCOMPARE(*again, expected);
        const std::optional<QString> last = loader.readNoteText(vault.path(u"second.md"_s));
        QCOMPARE(*again, expected);
        QCOMPARE(*last, NoteLoader::decode(second));
    }

    void emptyVaultTracesZeroCounts()
    {
        TempVault vault;
        NoteLoader loader(m_clock, traceFile(), &m_readers);
        QVERIFY(loader.loadNotes(vaultAt(vault.root())).isEmpty());
        // The whole list is compared, which fixes the order of the messages and rules out extra
        // ones. An empty vault still reports both counts, as zero.
        QCOMPARE(traceMessages(traceFile()),
            QStringList({
                u"loadNotes: Starting to load from "_s + vault.root(),
                u"loadNotes: Enumerator created, scanning files..."_s,
                u"loadNotes: Found 0 .md files, now parsing..."_s,
                u"loadNotes: Successfully parsed 0 notes"_s,
            }));
    }

    void missingFolderYieldsNothing()
    {
        NoteLoader loader(m_clock, traceFile(), &m_readers);
        const QString gone = m_scratch.filePath(u"no-such-vault"_s);
        QVERIFY(loader.loadNotes(vaultAt(gone)).isEmpty());
        // The result is empty as for an empty vault, and only the trace tells them apart: here it
        // stops after the failure, with no counts.
        QCOMPARE(traceMessages(traceFile()),
            QStringList({
                u"loadNotes: Starting to load from "_s + gone,
                u"loadNotes: Failed to create enumerator"_s,
            }));
    }

    void unreadableNoteIsLeftOut()
    {
        TempVault vault({ { u"open.md"_s, u"- [ ] a"_s }, { u"locked.md"_s, u"- [ ] b"_s } });
        NoteLoader loader(m_clock, traceFile(), &m_readers);
        // The refusal comes from this function and not from permission bits, so the outcome is the
        // same for a user whom those bits don't stop, such as root.
        loader.setReadableCheck([](const QString &path) { return !path.endsWith(u"locked.md"); });
        const QList<Note> notes = loader.loadNotes(vaultAt(vault.root()));
        QCOMPARE(relativePaths(notes, vault), QStringList { u"open.md"_s });
        const QStringList trace = traceMessages(traceFile());
        // The locked note still counts as found, since the walk goes by name. Only the parsed
        // count drops, from 2 to 1.
        QVERIFY(trace.contains(u"loadNotes: Found 2 .md files, now parsing..."_s));
        QVERIFY(trace.contains(u"loadNotes: Successfully parsed 1 notes"_s));
    }

    // The tasks of a note the scan cannot read do not vanish without a word.
    void unreadableItemsAreLoggedOncePerWalk()
    {
        TempVault vault({ { u"open.md"_s, u"- [ ] a"_s }, { u"locked.md"_s, u"- [ ] b"_s },
            { u"Closed/inside.md"_s, u"- [ ] c"_s } });
        // Written only to create the folder Latin. The file x has no extension and so is no note.
        vault.write(u"Latin/x"_s, u""_s);
        // The folder part is encoded as usual and the raw byte E9 is added after it. Followed by a
        // dot, it can't be part of a valid UTF-8 sequence.
        const QByteArray badName = QFile::encodeName(vault.path(u"Latin"_s)) + "/caf\xe9.md";
        {
            // QFile would re-encode the name: the bytes go straight to the system.
            const int fd = ::open(badName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            // A file system that accepts only valid UTF-8 names refuses this one, and the test
            // then stops here.
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        NoteLoader loader(m_clock, traceFile(), &m_readers);
        // Refusing the folder Closed hides inside.md as well. The folder gets the one log line,
        // and the note within it gets none.
        loader.setReadableCheck([](const QString &path) {
            return !path.endsWith(u"locked.md") && !path.endsWith(u"Closed");
        });
        // Started after the setup, so that it holds only what the walk logs.
        Log::Capture capture;
        const QList<Note> notes = loader.loadNotes(vaultAt(vault.root()));
        QCOMPARE(relativePaths(notes, vault), QStringList { u"open.md"_s });
        QStringList lines = capture.texts(u"NoteLoader");
        // Sorting gives each line a fixed index: Closed, then Latin, then locked, as capitals come
        // first.
        lines.sort();
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].contains(u"Closed: Permission denied"_s), qPrintable(lines[0]));
        // Only the readable start of the name is checked, because its last letter has no valid
        // UTF-8 form.
        QVERIFY2(lines[1].contains(u"caf"_s) && lines[1].endsWith(u"not valid UTF-8"_s),
            qPrintable(lines[1]));
        QVERIFY2(lines[2].contains(u"locked.md: Permission denied"_s), qPrintable(lines[2]));
    }

    void parallelReadsKeepWalkOrderAndEveryNoteOnce()
    {
        TempVault vault;
        // Spreads the notes over seven folders and gives each its own number as text: i = 9
        // becomes F2/n9.md with "task 9".
        for (int i = 0; i < 300; ++i)
            vault.write(u"F%1/n%2.md"_s.arg(i % 7).arg(i), u"- [ ] task %1"_s.arg(i));
        NoteLoader loader(m_clock, traceFile(), &m_readers);
        loader.setThreadCount(4);
        const QList<Note> notes = loader.loadNotes(vaultAt(vault.root()));
        // A second walk of the unchanged vault supplies the expected order. The four readers may
        // finish in any order, but the notes must come back in this one.
        const std::optional<QStringList> walk = NoteLoader::markdownCandidates(vault.root());
        QVERIFY(walk);
        QStringList loaded;
        // The title without its first letter is the number in the text: n9 must hold "task 9". A
        // text given to the wrong note fails here.
        for (const Note &note : notes) {
            loaded.append(note.path.toLocalFile());
            QCOMPARE(note.content,
                u"- [ ] task "_s + note.title.mid(1)); // each text with its own file
        }
        QCOMPARE(loaded, *walk);
        // Equal lists alone would also pass if both walks missed the same notes, so the count is
        // checked against what was written.
        QCOMPARE(loaded.size(), 300);
    }

    // Readers open notes by name inside their folder: each text still comes from its own note,
    // whatever names the notes and folders share.
    void everyNoteIsReadFromItsOwnFolder_data()
    {
        QTest::addColumn<QStringList>("paths");
        QStringList sameName;
        for (int i = 0; i < 40; ++i)
            sameName << u"F%1/same.md"_s.arg(i) << u"F%1/G/same.md"_s.arg(i);
        // 81 paths in all: two for each of the 40 folders and one at the root, each ending in
        // same.md. Mixing up folders would give a text that names another path.
        sameName << u"same.md"_s;
        QTest::newRow("one name in every folder") << sameName;
        // The folder a is a textual start of ab, and a.md and a/ab.md resemble folder names too.
        // Comparing folders by prefix without the slash would mix these up.
        QTest::newRow("folders named as the start of others") << QStringList { u"a/n.md"_s,
            u"ab/n.md"_s, u"a/b/n.md"_s, u"ab/b/n.md"_s, u"n.md"_s, u"a/ab.md"_s, u"a.md"_s };
        // These names take more bytes on disk than they have characters, so a position counted in
        // one and used in the other would cut them wrongly.
        QTest::newRow("names beyond ASCII") << QStringList { u"Ärger/Überblick.md"_s,
            u"日本/メモ.md"_s, u"Ärger/日本.md"_s, u"café.md"_s, u"日本/Ärger/x.md"_s };
    }

    void everyNoteIsReadFromItsOwnFolder()
    {
        QFETCH(QStringList, paths);
        TempVault vault;
        // Each note's text is its own path, so that a text read from another folder is recognised.
        for (const QString &path : std::as_const(paths))
            vault.write(path, u"- [ ] "_s + path);
        NoteLoader loader(m_clock, traceFile(), &m_readers);
        loader.setThreadCount(4);
        const QList<Note> notes = loader.loadNotes(vaultAt(vault.root()));
        // Checked before the loop, which looks only at notes that were returned and would not
        // notice a missing one.
        QCOMPARE(notes.size(), paths.size());
        for (const Note &note : notes) {
            const QString path = QDir(vault.root()).relativeFilePath(note.path.toLocalFile());
            QCOMPARE(note.content, u"- [ ] "_s + path);
        }
    }

    void symlinkedFolderIsNotEnteredAndLinkedNotesAreListedOnce()
    {
        TempVault vault({ { u"Real/r.md"_s, u"- [ ] r"_s }, { u".hidden/h.md"_s, u"- [ ] h"_s } });
        QTemporaryDir outside;
        QFile elsewhere(outside.filePath(u"o.md"_s));
        QVERIFY(elsewhere.open(QIODevice::WriteOnly));
        elsewhere.write("- [ ] o");
        elsewhere.close();
        // If the walk entered this link, r.md would be listed a second time as Link/r.md.
        vault.symlink(u"Link"_s, u"Real"_s);
        // A link to a note of the vault: the note is listed under its own path only.
        vault.symlink(u"alias.md"_s, u"Real/r.md"_s);
        // Links to files that are no notes of the vault are notes through the link.
        vault.symlink(u"outside.md"_s, elsewhere.fileName());
        // The target lies in a hidden folder that the walk skips, so the link is the only way this
        // text is listed.
        vault.symlink(u"hidden.md"_s, u".hidden/h.md"_s);
        NoteLoader loader(m_clock, traceFile(), &m_readers);
        const QList<Note> notes = loader.loadNotes(vaultAt(vault.root()));
        QStringList paths = relativePaths(notes, vault);
        paths.sort();
        QCOMPARE(paths, QStringList({ u"Real/r.md"_s, u"hidden.md"_s, u"outside.md"_s }));
    }

    void pipesAndDevicesAreLeftOutWithoutHanging()
    {
        TempVault vault({ { u"real.md"_s, u"- [ ] r"_s } });
        // Opening a pipe for reading normally blocks until someone writes, and /dev/zero below
        // never ends. Reading either like an ordinary file would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(vault.path(u"pipe.md"_s)).constData(), 0644), 0);
        vault.symlink(u"zero.md"_s, u"/dev/zero"_s);
        NoteLoader loader(m_clock, traceFile(), &m_readers);
        const QList<Note> notes = loader.loadNotes(vaultAt(vault.root()));
        QCOMPARE(relativePaths(notes, vault), QStringList { u"real.md"_s });
        // The pipe and the device link count as found because of their names. They fall out later,
        // when only real.md gives a note.
        QVERIFY(
            traceMessages(traceFile()).contains(u"loadNotes: Found 3 .md files, now parsing..."_s));
    }

    // A write killed midway leaves its hidden temporary file beside the note; the walk at start
    // removes it once it is old, and leaves one that a write may still be using.
    void walkRemovesStaleTemporaryFilesOfOurs()
    {
        const QString uuid = u"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"_s;
        const QString stale = u"Projects/.plan.md.qrl-"_s + uuid;
        const QString fresh = u"Projects/.other.md.qrl-"_s + uuid;
        const QString foreign = u"Projects/.plan.md.swp"_s;
        TempVault vault({ { u"Projects/plan.md"_s, u"- [ ] p"_s }, { stale, u"half"_s },
            { fresh, u"half"_s }, { foreign, u"x"_s } });
        // One hour back, in nanoseconds. Both stale and foreign get this time, while fresh keeps
        // the time of its writing just now.
        const qint64 hourAgoNs
            = (QDateTime::currentDateTimeUtc().toSecsSinceEpoch() - 3600) * 1'000'000'000;
        vault.setMtimeNs(stale, hourAgoNs);
        vault.setMtimeNs(foreign, hourAgoNs);

        NoteLoader loader(m_clock, traceFile(), &m_readers);
        // Loading does the removal as a side effect, so it must run before the folder is
        // inspected. None of the three hidden files may show up as a note.
        QCOMPARE(relativePaths(loader.loadNotes(vaultAt(vault.root())), vault),
            QStringList { u"Projects/plan.md"_s });
        // mid(9) drops "Projects/", leaving the bare file name. The three checks together show
        // that a file must be both old and named like ours to go: fresh fails on age, foreign on
        // its name.
        QVERIFY(!vault.entries(u"Projects"_s).contains(stale.mid(9)));
        QVERIFY(vault.entries(u"Projects"_s).contains(fresh.mid(9)));
        QVERIFY(vault.entries(u"Projects"_s).contains(foreign.mid(9)));
    }

    void pathFilters_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("markdown");
        QTest::addColumn<bool>("excluded");
        QTest::newRow("note") << u"/v/a.md"_s << true << false;
        QTest::newRow("upper case") << u"/v/A.MD"_s << true << false;
        QTest::newRow("mixed case") << u"/v/a.Md"_s << true << false;
        QTest::newRow("two extensions") << u"/v/a.txt.md"_s << true << false;
        QTest::newRow("markdown long form") << u"/v/a.markdown"_s << false << false;
        // The dot that starts a hidden name does not count as the start of an extension, so .md is
        // no note.
        QTest::newRow("bare name") << u"/v/.md"_s << false << false;
        QTest::newRow("folder with dot") << u"/v/x.md/b"_s << false << false;
        // The two filters answer separately: a note in an excluded folder still has a Markdown
        // extension.
        QTest::newRow("obsidian") << u"/v/.obsidian/a.md"_s << true << true;
        QTest::newRow("trash") << u"/v/.trash/a.md"_s << true << true;
        QTest::newRow("git deep") << u"/v/sub/.git/x/a.md"_s << true << true;
        // Excluded folder names are matched with their exact letter case, unlike the extension.
        QTest::newRow("other letter case") << u"/v/.Obsidian/a.md"_s << true << false;
        QTest::newRow("name only starts so") << u"/v/.obsidianx/a.md"_s << true << false;
        // The folder x. ends in a dot just before the real match, so a search that gives up at the
        // first dot would miss .trash.
        QTest::newRow("after other dots") << u"/v/a.b.c/x./.trash/a.md"_s << true << true;
        QTest::newRow("two dots") << u"/v/..git/a.md"_s << true << false;
        // An excluded name counts only as a folder with something below it, not as the last part
        // of the path.
        QTest::newRow("excluded name last") << u"/v/a.md/.git"_s << false << false;
    }

    void pathFilters()
    {
        QFETCH(QString, path);
        QFETCH(bool, markdown);
        QFETCH(bool, excluded);
        QCOMPARE(NoteLoader::hasMarkdownExtension(path), markdown);
        QCOMPARE(NoteLoader::isExcludedPath(path), excluded);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::NoteLoaderTest)
#include "noteloadertest.moc"
