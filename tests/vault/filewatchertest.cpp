/*
 * Makes real changes in temporary vaults and checks what FileWatcher hands to its callback.
 * Deliveries arrive on the watcher's thread and are gathered by a Recorder under a mutex, while
 * the test thread polls copies of them. The usual course is to start the watcher, wait on ready()
 * so that the changes come after the first walk, change the tree and poll until a path turns up.
 * Absence can't be polled for, so such checks come after a later change has been seen to arrive,
 * often the sentinel note of settle().
 */
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include "platform/logging/log.h"
#include "testlib/tempvault.h"
#include "testlib/testmain.h"
#include "vault/indexing/filewatcher.h"
#include "vault/indexing/knownnoteversions.h"
#include "vault/indexing/vaultindexer.h"
#include "vault/writing/safefilewriter.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

// An upper bound only: the polling waits end as soon as their condition holds, so just a failing
// test takes this long.
constexpr int timeoutMs = 10000;

// Collects the watcher's deliveries from its thread.
class Recorder {
public:
    // The returned function keeps a bare pointer to this Recorder, so the Recorder must outlive
    // the watcher. The tests declare it before the watcher, which is therefore destroyed first.
    FileWatcher::Callback callback()
    {
        return [this](const FileWatcher::Changes &changes) {
            std::lock_guard lock(m_mutex);
            m_deliveries.append(changes);
        };
    }

    // Hands out a copy taken under the lock, so callers can go through it at leisure while the
    // watcher's thread appends to the original.
    QList<FileWatcher::Changes> deliveries() const
    {
        std::lock_guard lock(m_mutex);
        return m_deliveries;
    }
    int count() const { return int(deliveries().size()); }

    // Every path of every delivery, in order (a path may repeat across deliveries).
    QStringList paths() const
    {
        QStringList all;
        for (const FileWatcher::Changes &changes : deliveries())
            all += changes.paths;
        return all;
    }
    QStringList removedFolders() const
    {
        QStringList all;
        for (const FileWatcher::Changes &changes : deliveries())
            all += changes.removedFolders;
        return all;
    }
    bool overflowed() const
    {
        // Kept in a variable because each call of deliveries() returns another list, and begin and
        // end must come from the same one.
        const QList<FileWatcher::Changes> all = deliveries();
        return std::any_of(all.cbegin(), all.cend(),
            [](const FileWatcher::Changes &changes) { return changes.overflowed; });
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex m_mutex;
    QList<FileWatcher::Changes> m_deliveries;
};

// Every watcher in these tests is given this list. Other dot folders aren't on it, so a note in
// .hidden is still expected to be reported.
const QStringList skipped { u".obsidian"_s, u".trash"_s, u".git"_s };

// Writes like an editor that truncates a note and fills it a moment later: a reader that
// looks in between sees an empty note.
void saveInTwoSteps(const QString &path, const QByteArray &bytes)
{
    // Without O_CREAT the note has to exist already. A failed check in here leaves only this
    // helper, not the test that called it; the caller then notices through its own wait.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    QVERIFY(fd >= 0);
    // Long enough for a watcher that reads at the first event to read the empty note.
    std::this_thread::sleep_for(30ms);
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
}

} // namespace

class FileWatcherTest : public QObject {
    Q_OBJECT

private:
    // Writes a note and waits until the watcher reports it: everything that happened before
    // has been delivered by then.
    static bool settle(const TempVault &vault, const Recorder &recorder)
    {
        // Counts across all tests, so no name is used twice. The Recorder keeps every path it was
        // given, and a reused name would be found at once from the earlier round, ending the wait
        // before anything new was delivered.
        static int round = 0;
        const QString name = u"sentinel-%1.md"_s.arg(++round);
        vault.write(name, QByteArray("x"));
        const QString path = vault.path(name);
        // Gives false on a timeout, so callers have to check the result.
        return QTest::qWaitFor([&] { return recorder.paths().contains(path); }, timeoutMs);
    }

private Q_SLOTS:
    void reportsChangedFilesWhereverTheyAre()
    {
        TempVault vault({ { u"Projects/Deep/plan.md"_s, u"- [ ] a"_s }, { u"top.md"_s, u"x"_s } });
        Recorder recorder;
        FileWatcher watcher(vault.root(), recorder.callback(), 50ms, skipped);
        QVERIFY(watcher.start());
        watcher.ready().wait();

        vault.write(u"Projects/Deep/plan.md"_s, u"- [x] a"_s);
        vault.remove(u"top.md"_s);
        // The folder is new as well as the note, so the watcher has to take up .hidden while
        // running to report it.
        vault.write(u".hidden/seen.md"_s, u"- [ ] h"_s);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.paths().contains(vault.path(u"top.md"_s)), timeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            recorder.paths().contains(vault.path(u"Projects/Deep/plan.md"_s)), timeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            recorder.paths().contains(vault.path(u".hidden/seen.md"_s)), timeoutMs);
        // A single write can raise several events for one file. Within a delivery they have to be
        // merged into one entry, which holds when the set of paths is as large as the list.
        for (const FileWatcher::Changes &changes : recorder.deliveries())
            QCOMPARE(QSet<QString>(changes.paths.cbegin(), changes.paths.cend()).size(),
                changes.paths.size());
    }

    // A reader lists a folder once the walk at start has watched it, without waiting for the
    // whole tree: whatever it then writes there is reported. A folder the walk never watches
    // (skipped, or not there) holds it only until the walk ends.
    void firstWalkReleasesEachFolderOnceWatched()
    {
        TempVault vault({ { u"a/b/c/n.md"_s, u"x"_s }, { u"a/d/n.md"_s, u"x"_s },
            { u"e/n.md"_s, u"x"_s }, { u".git/n.md"_s, u"x"_s } });
        Recorder recorder;
        FileWatcher watcher(vault.root(), recorder.callback(), 50ms, skipped);
        // Taken before the start, it still follows the start's walk.
        const std::shared_ptr<const FileWatcher::FirstWalk> walk = watcher.firstWalk();
        QVERIFY(watcher.start());
        const QStringList folders { u"a"_s, u"a/b"_s, u"a/b/c"_s, u"a/d"_s, u"e"_s };
        walk->waitUntilWatched(vault.root());
        for (const QString &folder : folders) {
            walk->waitUntilWatched(vault.path(folder));
            // Written the moment the folder is released, perhaps while the walk is still busy
            // elsewhere. The deliveries are checked only after the loop, so that waiting for one
            // doesn't give the walk time to finish first.
            vault.write(folder + u"/new.md"_s, QByteArray("x"));
        }
        walk->waitUntilWatched(vault.path(u".git"_s));
        walk->waitUntilWatched(vault.path(u"missing"_s));
        for (const QString &folder : folders)
            QTRY_VERIFY_WITH_TIMEOUT(
                recorder.paths().contains(vault.path(folder + u"/new.md"_s)), timeoutMs);
        // Stopped, and started again: the new walk waits for its own folders.
        watcher.stop();
        QVERIFY(watcher.start());
        // Asked for again after the restart: the walk held from before has already let a/b/c
        // through, and waiting on it might prove nothing about the second start.
        watcher.firstWalk()->waitUntilWatched(vault.path(u"a/b/c"_s));
        vault.write(u"a/b/c/again.md"_s, QByteArray("x"));
        QTRY_VERIFY_WITH_TIMEOUT(
            recorder.paths().contains(vault.path(u"a/b/c/again.md"_s)), timeoutMs);
    }

    void skippedFoldersAreNotWatched()
    {
        TempVault vault({ { u".git/objects/x.md"_s, u"x"_s } });
        Recorder recorder;
        FileWatcher watcher(vault.root(), recorder.callback(), 50ms, skipped);
        QVERIFY(watcher.start());
        watcher.ready().wait();

        // The .git folder was there before the start, while .obsidian and Sub/.trash appear only
        // now. Both the first walk and the handling of new folders therefore have to leave skipped
        // names out.
        vault.write(u".obsidian/workspace.md"_s, u"x"_s);
        vault.write(u".git/objects/x.md"_s, u"y"_s);
        vault.write(u"Sub/.trash/old.md"_s, u"z"_s);
        QVERIFY(settle(vault, recorder));
        for (const QString &path : recorder.paths())
            QVERIFY2(!NoteLoader::isExcludedPath(path), qPrintable(path));
    }

    void programWriteReportsTheNoteOnceAndNoTemporaryFile()
    {
        TempVault vault({ { u"Daily.md"_s, u"- [ ] milk"_s } });
        Recorder recorder;
        FileWatcher watcher(vault.root(), recorder.callback(), 50ms, skipped);
        QVERIFY(watcher.start());
        watcher.ready().wait();

        const QString note = vault.path(u"Daily.md"_s);
        KnownNoteVersions versions;
        QVERIFY(SafeFileWriter(versions).write(u"- [x] milk"_s, note, std::nullopt));
        QVERIFY(settle(vault, recorder));
        // The checks apply to what the indexer would pass on, not to the watcher's raw paths. The
        // sentinel from settle() is in the list too, which is why the note is counted by its URL
        // and the size of the list isn't compared.
        const QList<QUrl> passedOn = VaultIndexer::eventFileURLs(recorder.paths());
        QCOMPARE(passedOn.count(QUrl::fromLocalFile(note)), 1);
        for (const QUrl &url : passedOn)
            QVERIFY2(!url.fileName().contains(u".qrl-"), qPrintable(url.toString()));
    }

    void folderMovedInIsWalked()
    {
        TempVault vault({ { u"a.md"_s, u"x"_s } });
        // Placed beside the vault to be on the same file system, where a folder can be moved in by
        // a plain rename.
        QTemporaryDir outside(vault.root() + u"/../outside-XXXXXX"_s);
        QDir().mkpath(outside.filePath(u"Trip/Days"_s));
        TempVault::Note files[]
            = { { u"Trip/plan.md"_s, u"- [ ] go"_s }, { u"Trip/Days/one.md"_s, u"- [ ] walk"_s } };
        for (const TempVault::Note &file : files) {
            QFile out(outside.filePath(file.path));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file.bytes);
        }

        Recorder recorder;
        FileWatcher watcher(vault.root(), recorder.callback(), 50ms, skipped);
        QVERIFY(watcher.start());
        watcher.ready().wait();

        // The rename raises an event for Trip alone, none for the files already inside it, so the
        // notes can only be found by walking the folder.
        QVERIFY(QDir().rename(outside.filePath(u"Trip"_s), vault.path(u"Trip"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(
            recorder.paths().contains(vault.path(u"Trip/Days/one.md"_s)), timeoutMs);
        // Checked without a wait of its own: plan.md has to be delivered no later than one.md,
        // which lies one folder deeper.
        QVERIFY(recorder.paths().contains(vault.path(u"Trip/plan.md"_s)));

        // The new folders are watched from then on.
        vault.write(u"Trip/Days/two.md"_s, u"- [ ] rest"_s);
        QTRY_VERIFY_WITH_TIMEOUT(
            recorder.paths().contains(vault.path(u"Trip/Days/two.md"_s)), timeoutMs);
    }

    void folderCreatedAndFilledAtOnceIsReportedWhole()
    {
        TempVault vault;
        Recorder recorder;
        FileWatcher watcher(vault.root(), recorder.callback(), 50ms, skipped);
        QVERIFY(watcher.start());
        watcher.ready().wait();

        // Faster than the watcher can add its watch: the walk finds what the events missed.
        QStringList expected;
        // The first write creates New and New/Inner, and the rest follow at once. Which notes are
        // caught by an event and which by the walk differs from run to run, so the test asks only
        // that all twenty arrive, in whatever order and number of deliveries.
        for (int i = 0; i < 20; ++i) {
            const QString name = u"New/Inner/n%1.md"_s.arg(i);
            vault.write(name, u"- [ ] %1"_s.arg(i));
            expected.append(vault.path(name));
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(expected.cbegin(), expected.cend(),
                [&recorder](const QString &path) { return recorder.paths().contains(path); }),
            timeoutMs);
    }

    void folderMovedAwayOrDeletedIsReportedRemoved()
    {
        TempVault vault({ { u"Old/n.md"_s, u"x"_s }, { u"Gone/Deep/m.md"_s, u"y"_s } });
        QTemporaryDir outside(vault.root() + u"/../outside-XXXXXX"_s);
        Recorder recorder;
        FileWatcher watcher(vault.root(), recorder.callback(), 50ms, skipped);
        QVERIFY(watcher.start());
        watcher.ready().wait();

        // Two ways for a folder to vanish: Old leaves by a rename whose target lies outside the
        // vault, and Gone is emptied from the inside out before it is deleted itself.
        QVERIFY(QDir().rename(vault.path(u"Old"_s), outside.filePath(u"Old"_s)));
        QVERIFY(QDir(vault.path(u"Gone"_s)).removeRecursively());
        QTRY_VERIFY_WITH_TIMEOUT(
            recorder.removedFolders().contains(vault.path(u"Old"_s)), timeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            recorder.removedFolders().contains(vault.path(u"Gone"_s)), timeoutMs);

        // Changes made where the folder went are no business of this vault's.
        QFile moved(outside.filePath(u"Old/n.md"_s));
        QVERIFY(moved.open(QIODevice::WriteOnly));
        moved.write("changed elsewhere");
        moved.close();
        // An inotify watch stays with the folder, not with its path. One left behind on Old would
        // turn the write above into a change of Old/n.md inside the vault, and the sentinel gives
        // such a report time to show up.
        QVERIFY(settle(vault, recorder));
        for (const QString &path : recorder.paths())
            QVERIFY2(!path.contains(u"/Old/"), qPrintable(path));
    }

    void renamedFolderReportsUnderItsNewName()
    {
        TempVault vault({ { u"Before/Inner/n.md"_s, u"x"_s } });
        Recorder recorder;
        FileWatcher watcher(vault.root(), recorder.callback(), 50ms, skipped);
        QVERIFY(watcher.start());
        watcher.ready().wait();

        QVERIFY(QDir().rename(vault.path(u"Before"_s), vault.path(u"After"_s)));
        QTRY_VERIFY_WITH_TIMEOUT(
            recorder.removedFolders().contains(vault.path(u"Before"_s)), timeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            recorder.paths().contains(vault.path(u"After/Inner/n.md"_s)), timeoutMs);

        // Only Before was renamed, so Inner raised no event of its own although its path changed
        // too. A watcher that renamed just the top folder would report these writes under
        // Before/Inner.
        vault.write(u"After/Inner/n.md"_s, u"changed"_s);
        vault.write(u"After/Inner/new.md"_s, u"new"_s);
        QTRY_VERIFY_WITH_TIMEOUT(
            recorder.paths().contains(vault.path(u"After/Inner/new.md"_s)), timeoutMs);
        for (const QString &path : recorder.paths())
            QVERIFY2(!path.contains(u"/Before/"), qPrintable(path));
    }

    void firstChangeGoesOutAtOnceLaterOnesTogether()
    {
        TempVault vault;
        Recorder recorder;
        // Long enough that a delivery made only after the latency would miss the first wait.
        FileWatcher watcher(vault.root(), recorder.callback(), 4000ms, skipped);
        QVERIFY(watcher.start());
        watcher.ready().wait();

        vault.write(u"a.md"_s, u"a"_s);
        // The wait of 2000 ms is half the latency, so it succeeds only if the first change goes
        // out without waiting for the latency to pass.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.paths().contains(vault.path(u"a.md"_s)), 2000);
        const int afterFirst = recorder.count();

        vault.write(u"b.md"_s, u"b"_s);
        vault.write(u"c.md"_s, u"c"_s);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.paths().contains(vault.path(u"c.md"_s)), timeoutMs);
        const QList<FileWatcher::Changes> deliveries = recorder.deliveries();
        // Exactly one delivery more than before, and it brought c.md. As b.md is in that last
        // delivery as well, the two were held back and sent together.
        QCOMPARE(deliveries.size(), afterFirst + 1);
        QVERIFY(deliveries.last().paths.contains(vault.path(u"b.md"_s)));
    }

    void lostEventsWalkTheWholeTree()
    {
        TempVault vault({ { u"a.md"_s, u"x"_s }, { u"F/b.md"_s, u"y"_s } });
        Recorder recorder;
        FileWatcher watcher(vault.root(), recorder.callback(), 50ms, skipped);
        QVERIFY(watcher.start());
        watcher.ready().wait();

        watcher.simulateOverflowForTesting();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.overflowed(), timeoutMs);
        // Neither note has changed since the start, so only a walk can have reported them. They
        // are checked without another wait, which means they have to come with the overflow mark
        // or before it.
        const QStringList paths = recorder.paths();
        QVERIFY(paths.contains(vault.path(u"a.md"_s)));
        QVERIFY(paths.contains(vault.path(u"F/b.md"_s)));
        // The root and F. The second walk must not count a folder twice or drop one.
        QCOMPARE(watcher.watchedFolderCount(), 2);

        // Still watching afterwards.
        vault.write(u"F/c.md"_s, u"z"_s);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.paths().contains(vault.path(u"F/c.md"_s)), timeoutMs);
    }

    void runningOutOfWatchesLogsOnceAndGoesOn()
    {
        TempVault vault({ { u"A/a.md"_s, u"x"_s }, { u"B/b.md"_s, u"x"_s }, { u"C/c.md"_s, u"x"_s },
            { u"D/d.md"_s, u"x"_s } });
        Log::Capture capture;
        Recorder recorder;
        FileWatcher watcher(vault.root(), recorder.callback(), 50ms, skipped);
        // Set before the start so that the first walk already runs into it: root, A, B, C and D
        // want five watches and get two.
        watcher.setWatchLimitForTesting(2);
        QVERIFY(watcher.start());
        watcher.ready().wait();
        QCOMPARE(watcher.watchedFolderCount(), 2);

        vault.makeFolder(u"E"_s);
        // Written after E is made, so once it is reported the watcher has also been through the
        // event for E. Its arrival shows that the root holds one of the two watches.
        vault.write(u"root.md"_s, u"x"_s);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.paths().contains(vault.path(u"root.md"_s)), timeoutMs);
        const QStringList lines = capture.texts(u"VaultIndexer");
        // Three folders went without a watch at the start and E came on top, yet the limit is
        // logged a single time.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(
            lines[0].startsWith(u"inotify watch limit reached at <private>"), qPrintable(lines[0]));
    }

    void notesAreReportedOnceTheirWriterIsDone()
    {
        TempVault vault({ { u"n.md"_s, u"- [ ] one"_s } });
        const QString note = vault.path(u"n.md"_s);
        std::mutex mutex;
        QList<QByteArray> seen;
        FileWatcher watcher(
            vault.root(),
            [&](const FileWatcher::Changes &changes) {
                // Runs on the watcher's thread and reads the note right at the delivery, as early
                // as a real reader could. The lock is taken only to store the result, not while
                // reading.
                if (!changes.paths.contains(note))
                    return;
                QFile file(note);
                // The question mark keeps a note that couldn't be opened apart from an empty one,
                // which is what the last check looks for.
                QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : "?";
                std::lock_guard lock(mutex);
                seen.append(content);
            },
            50ms, skipped);
        QVERIFY(watcher.start());
        watcher.ready().wait();

        for (int save = 0; save < 4; ++save) {
            // Each save has its own text, so the wait below can't be satisfied by what an earlier
            // save left in the list.
            const QByteArray content = "- [ ] save " + QByteArray::number(save);
            saveInTwoSteps(note, content);
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    std::lock_guard lock(mutex);
                    return seen.contains(content);
                }(),
                timeoutMs);
            // A quiet spell, so the next save's first event would go out at once.
            QTest::qWait(150);
        }
        std::lock_guard lock(mutex);
        // A null QByteArray equals an empty one, so this finds any read made between the
        // truncation and the write of saveInTwoSteps().
        QVERIFY2(!seen.contains(QByteArray()), "a note was read half-written");
    }

    void noteModifiedWithoutClosingIsReportedAfterAQuietSpell()
    {
        TempVault vault({ { u"n.md"_s, u"x"_s } });
        Recorder recorder;
        FileWatcher watcher(vault.root(), recorder.callback(), 50ms, skipped);
        QVERIFY(watcher.start());
        watcher.ready().wait();

        QFile file(vault.path(u"n.md"_s));
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Append));
        QVERIFY(file.write("more") == 4);
        // Without the flush the four bytes could stay in QFile's own buffer, and the file system
        // would see no change until the close.
        QVERIFY(file.flush());
        // Still open: reported once quiet for the latency, not held back until it closes.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.paths().contains(vault.path(u"n.md"_s)), timeoutMs);
        file.close();
    }

    void filteredNamesDoNotUseUpTheImmediateDelivery()
    {
        TempVault vault({ { u"n.md"_s, u"x"_s } });
        Recorder recorder;
        // Long enough that a delivery made only after the latency would miss the wait.
        FileWatcher watcher(vault.root(), recorder.callback(), 4000ms, skipped);
        // Set before the start, so it applies from the first event on.
        watcher.setPathFilter(&VaultIndexer::isEventNotePath);
        QVERIFY(watcher.start());
        watcher.ready().wait();

        // An editor's save: a temporary file written, then renamed over the note.
        vault.write(u".n.md.swp"_s, u"- [ ] saved"_s);
        // The system call replaces an existing note in one step, whereas QFile::rename refuses
        // when the target exists.
        QVERIFY(::rename(QFile::encodeName(vault.path(u".n.md.swp"_s)).constData(),
                    QFile::encodeName(vault.path(u"n.md"_s)).constData())
            == 0);
        // Had the .swp file counted as the first change, the note would have been held back for
        // the 4000 ms latency and missed this wait.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.paths().contains(vault.path(u"n.md"_s)), 2000);
        QVERIFY(!recorder.paths().contains(vault.path(u".n.md.swp"_s)));
    }

    // Runs the test below twice, once with the root renamed away and once with it deleted.
    void rootMovedAwayThenAnotherFolderAtItsPath_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("moved away") << false;
        QTest::newRow("deleted") << true;
    }
    void rootMovedAwayThenAnotherFolderAtItsPath()
    {
        QFETCH(bool, deleted);
        // The vault is a subfolder here, because the root itself is moved or deleted and its
        // parent has to stay.
        QTemporaryDir outer;
        const QString root = outer.filePath(u"Vault"_s);
        const QString away = outer.filePath(u"Elsewhere"_s);
        QVERIFY(QDir().mkpath(root + u"/Sub"_s));
        Recorder recorder;
        FileWatcher watcher(root, recorder.callback(), 50ms, skipped);
        QVERIFY(watcher.start());
        watcher.ready().wait();

        if (deleted)
            QVERIFY(QDir(root).removeRecursively());
        else
            QVERIFY(QDir().rename(root, away));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.removedFolders().contains(root), timeoutMs);
        if (!deleted) {
            // What happens in the moved folder is no business of the vault's.
            QFile moved(away + u"/Sub/old.md"_s);
            QVERIFY(moved.open(QIODevice::WriteOnly));
            // The file is closed, and its text written out, when it goes out of scope at the end
            // of this block.
            moved.write("- [ ] elsewhere");
        }

        // A new folder at the vault's path is taken up whole, and watched from then on.
        QVERIFY(QDir().mkpath(root + u"/New"_s));
        QFile first(root + u"/New/first.md"_s);
        QVERIFY(first.open(QIODevice::WriteOnly));
        first.write("- [ ] first");
        first.close();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.paths().contains(root + u"/New/first.md"_s), timeoutMs);
        // No lost events are simulated here: taking up a new root sets the same mark. It gets its
        // own wait, so it needn't arrive together with first.md.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.overflowed(), timeoutMs);
        QFile later(root + u"/New/later.md"_s);
        QVERIFY(later.open(QIODevice::WriteOnly));
        later.write("- [ ] later");
        later.close();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.paths().contains(root + u"/New/later.md"_s), timeoutMs);
        // A watch still on the moved folder would report the file under the root's old path, so
        // that is the path to look for. By now later.md, written after it, has arrived.
        QVERIFY(!recorder.paths().contains(root + u"/Sub/old.md"_s));
    }

    void rootReplacedByAnotherFolderIsTakenUp()
    {
        QTemporaryDir outer;
        const QString root = outer.filePath(u"Vault"_s);
        const QString fresh = outer.filePath(u"Fresh"_s);
        const QString old = outer.filePath(u"Old"_s);
        QVERIFY(QDir().mkpath(root));
        QVERIFY(QDir().mkpath(fresh));
        QFile note(fresh + u"/note.md"_s);
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("- [ ] fresh");
        note.close();
        Recorder recorder;
        FileWatcher watcher(root, recorder.callback(), 50ms, skipped);
        QVERIFY(watcher.start());
        watcher.ready().wait();

        // Swapped in by renames while the old folder lives on elsewhere.
        QVERIFY(QDir().rename(root, old));
        QVERIFY(QDir().rename(fresh, root));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.paths().contains(root + u"/note.md"_s), timeoutMs);
        QFile stale(old + u"/stale.md"_s);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("- [ ] old");
        // Closed before later.md is written, so a watch left on the old folder would have had its
        // event first.
        stale.close();
        QFile later(root + u"/later.md"_s);
        QVERIFY(later.open(QIODevice::WriteOnly));
        later.write("- [ ] later");
        later.close();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.paths().contains(root + u"/later.md"_s), timeoutMs);
        QVERIFY(!recorder.paths().contains(root + u"/stale.md"_s));
    }

    void rootUnmountedShowsTheFolderBelowIt()
    {
        QTemporaryDir outer;
        const QString root = outer.filePath(u"Vault"_s);
        QVERIFY(QDir().mkpath(root));
        // Written before the mount, which then hides it until the root is unmounted.
        QFile under(root + u"/under.md"_s);
        QVERIFY(under.open(QIODevice::WriteOnly));
        under.write("- [ ] below the mount");
        under.close();
        const QByteArray encodedRoot = QFile::encodeName(root);
        // Skips the test on any failure to mount, as an ordinary user isn't allowed to.
        if (::mount("quorrel-test", encodedRoot.constData(), "tmpfs", 0, "size=1m") != 0)
            QSKIP("mounting a tmpfs needs CAP_SYS_ADMIN");
        bool mounted = true;
        // Covers the checks that return early, so that no mount is left when the temporary folder
        // is removed. It is declared after that folder and so runs before its destructor. The flag
        // is captured by reference, which keeps the guard from unmounting a second time after the
        // test has done so itself.
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                ::umount2(encodedRoot.constData(), MNT_DETACH);
        });
        QFile inside(root + u"/mounted.md"_s);
        QVERIFY(inside.open(QIODevice::WriteOnly));
        inside.close();
        Recorder recorder;
        FileWatcher watcher(root, recorder.callback(), 50ms, skipped);
        QVERIFY(watcher.start());
        watcher.ready().wait();

        // A normal unmount fails while a file there is open, which is why mounted.md was closed
        // first. Inotify watches don't keep a mount busy.
        QCOMPARE(::umount2(encodedRoot.constData(), 0), 0);
        mounted = false;
        // The folder now at the vault's path is the one the mount covered: taken up whole.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.removedFolders().contains(root), timeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.paths().contains(root + u"/under.md"_s), timeoutMs);
        QVERIFY(recorder.overflowed());
        QFile later(root + u"/later.md"_s);
        QVERIFY(later.open(QIODevice::WriteOnly));
        later.write("- [ ] later");
        later.close();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.paths().contains(root + u"/later.md"_s), timeoutMs);
    }

    void unwatchableFolderFailsToStart()
    {
        QTemporaryDir scratch;
        Log::Capture capture;
        Recorder recorder;
        FileWatcher watcher(scratch.filePath(u"missing"_s), recorder.callback(), 50ms, skipped);
        QVERIFY(!watcher.start());
        QVERIFY(!watcher.isRunning());
        // After a failed start there is no walk to wait for, so ready() has to be fulfilled
        // already; anyone waiting on it would otherwise hang. The zero timeout only looks and
        // doesn't wait.
        QCOMPARE(watcher.ready().wait_for(0s), std::future_status::ready);
        // The error text is asked of the system and not spelled out, since it can differ between C
        // libraries and locales.
        QCOMPARE(capture.texts(u"VaultIndexer"),
            QStringList { u"inotify_add_watch failed for path <private>: "_s
                + QString::fromLocal8Bit(::strerror(ENOENT)) });
    }

    void stopsAndStartsAgain()
    {
        TempVault vault;
        Recorder recorder;
        FileWatcher watcher(vault.root(), recorder.callback(), 50ms, skipped);
        QVERIFY(watcher.start());
        // Stopped without waiting on ready(), so the stop may come in the middle of the first
        // walk. No watch may be left behind either way.
        watcher.stop();
        QVERIFY(!watcher.isRunning());
        QCOMPARE(watcher.watchedFolderCount(), 0);

        QVERIFY(watcher.start());
        watcher.ready().wait();
        vault.write(u"again.md"_s, u"x"_s);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.paths().contains(vault.path(u"again.md"_s)), timeoutMs);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::FileWatcherTest)
#include "filewatchertest.moc"
