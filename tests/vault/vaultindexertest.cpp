/*
 * Runs the real VaultIndexer over temporary folders and compares what it publishes with
 * hand-written or independently computed mappings. The usual course is to fill a TempVault, build
 * an indexer, attach a QSignalSpy to tasksByFileChanged, and then let startAndScan start it and
 * wait for the first publication. The spy has to exist before the start, because later checks
 * count from that first publication. Scans and re-parses work on the shared WorkQueues and deliver
 * through this thread's event loop, so nothing arrives until a test waits. Tests about timing use
 * ScanHold, handlers or a special clock to stop the scan at a known point, and tests about
 * re-parses stop the watcher so that it adds no publications of its own.
 */
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <semaphore>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include "model/taskparser.h"
#include "platform/logging/log.h"
#include "platform/threads/workqueues.h"
#include "testlib/fakeclock.h"
#include "testlib/tempvault.h"
#include "testlib/testmain.h"
#include "vault/indexing/knownnoteversions.h"
#include "vault/indexing/vaultindexer.h"
#include "vault/writing/safefilewriter.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Quorrel::Test::FakeClock;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

// An upper bound for waits that are expected to succeed. They end as soon as the signal or state
// arrives, so only a failing test takes the full ten seconds.
constexpr int timeoutMs = 10000;

Vault vaultAt(const TempVault &folder)
{
    Vault vault;
    vault.id = u"test"_s;
    vault.name = u"Test"_s;
    vault.path = QUrl::fromLocalFile(folder.root());
    return vault;
}

// What a test looks at: each note relative to the vault root with its root tasks as
// "line:title" texts.
using Summary = QMap<QString, QStringList>;

Summary summarize(const TasksByFile &tasksByFile, const TempVault &vault)
{
    // The line index counts from zero and the checked state is left out: "# Home\n- [ ] water
    // plants\n- [x] pay rent" becomes "1:water plants" and "2:pay rent". A test that cares about
    // subtasks or status has to look at the TaskItem itself.
    Summary summary;
    for (auto it = tasksByFile.cbegin(); it != tasksByFile.cend(); ++it) {
        QStringList tasks;
        for (const TaskItem &task : it.value())
            tasks.append(QString::number(task.lineIndex) + u':' + task.text);
        // Relative keys keep the expected values free of the temporary folder's random name.
        summary.insert(QDir(vault.root()).relativeFilePath(it.key().toLocalFile()), tasks);
    }
    return summary;
}

// Holds the indexer's scan once every note is parsed, before it publishes, until released.
struct ScanHold {
    // Both semaphores start at zero, so each acquire blocks until the other side has released. A
    // test acquires parsed, does what has to happen while the scan is held, and then releases
    // mayPublish. Without that release the scan's thread would stay blocked in the hook.
    std::binary_semaphore parsed { 0 };
    std::binary_semaphore mayPublish { 0 };
    explicit ScanHold(VaultIndexer &indexer)
    {
        // The hook captures this object, so a hold has to stay alive until the scan has gone past
        // it. A hold serves one scan, since each semaphore carries a single token.
        indexer.setScanFinishedHookForTesting([this] {
            parsed.release();
            mayPublish.acquire();
        });
    }
};

} // namespace

class VaultIndexerTest : public QObject {
    Q_OBJECT

private:
    Log::Capture m_quiet;
    // The trace file goes here and not into the vault, so that writing it cannot appear as a
    // change in the watched folder.
    QTemporaryDir m_scratch;
    FakeClock m_clock;
    // Shared by all test functions, so work left over from one test could still run during the
    // next. Tests that abandon work drain the queues before they return. As the last member it is
    // destroyed before the clock and the scratch folder.
    WorkQueues m_queues;

    // The short default latency keeps the tests that depend on the watcher quick. The result is a
    // unique_ptr so that a test can release the indexer at a chosen moment. It refers to m_queues
    // and therefore must not outlive the test object.
    std::unique_ptr<VaultIndexer> makeIndexer(const TempVault &vault,
        std::chrono::milliseconds latency = 50ms, const ParserSettings &settings = {})
    {
        VaultIndexer::Options options;
        options.traceFilePath = m_scratch.filePath(u"trace.log"_s);
        options.watchLatency = latency;
        options.queues = &m_queues;
        return std::make_unique<VaultIndexer>(vaultAt(vault), settings, m_clock, options);
    }

    // Starts the indexer and waits for the scan's publication.
    static bool startAndScan(VaultIndexer &indexer, QSignalSpy &spy)
    {
        // Waiting runs the event loop, through which the publication arrives. The count has to be
        // exactly one, so a scan that publishes twice fails here as well, and callers can rely on
        // the next publication being number two.
        indexer.start();
        return spy.wait(timeoutMs) && spy.count() == 1;
    }

private Q_SLOTS:
    void scanPublishesNotesWithTasksOnce()
    {
        // The first five entries are the ones the scan has to count. Among them are an upper-case
        // extension, a byte that is not valid UTF-8 and has to be read as "é", and two notes
        // without tasks. The hidden folder, the .obsidian folder and the text file hold task lines
        // too, so they would show up if the walk let them in.
        TempVault vault({
            { u"Home.md"_s, u"# Home\n- [ ] water plants\n- [x] pay rent\n"_s },
            { u"Work/Plan.MD"_s, u"- [ ] ship it"_s },
            { u"Work/latin.md"_s, QByteArray("- [ ] caf\xe9") },
            { u"empty.md"_s, QByteArray() },
            { u"prose.md"_s, u"no tasks here"_s },
            { u".hidden/h.md"_s, u"- [ ] hidden"_s },
            { u".obsidian/o.md"_s, u"- [ ] tool"_s },
            { u"notes.txt"_s, u"- [ ] text file"_s },
        });
        // Created before the indexer starts, so that the scan's summary line is caught.
        Log::Capture capture;
        const auto indexer = makeIndexer(vault);
        QSignalSpy spy(indexer.get(), &VaultIndexer::tasksByFileChanged);
        QVERIFY(startAndScan(*indexer, spy));

        const Summary expected {
            { u"Home.md"_s, { u"1:water plants"_s, u"2:pay rent"_s } },
            { u"Work/Plan.MD"_s, { u"0:ship it"_s } },
            { u"Work/latin.md"_s, { u"0:café"_s } },
        };
        QCOMPARE(summarize(indexer->tasksByFile(), vault), expected);
        // The signal carries the mapping itself, and it has to agree with what the accessor
        // returns at that time.
        QCOMPARE(summarize(spy[0][0].value<TasksByFile>(), vault), expected);
        // Five notes are read, but empty.md and prose.md give no tasks and so get no entry, which
        // leaves three.
        QCOMPARE(capture.texts(u"VaultIndexer"),
            QStringList { u"Initial scan: 5 notes, 3 with tasks"_s });
    }

    // Notes are parsed on many threads but enter the mapping in walk order, so the same vault
    // always gives the same mapping, down to the order in which it is iterated; a note that
    // cannot be read holds none of the notes after it back.
    void scanMatchesASequentialReadInWalkOrder()
    {
        TempVault vault;
        // Every fourth note is prose, which makes 75 of 300. The remainders of 7 and 3 spread the
        // notes over 21 folders, so that walk order differs from the order of creation.
        for (int i = 0; i < 300; ++i) {
            const QString folder = u"f%1/g%2/"_s.arg(i % 7).arg(i % 3);
            vault.write(folder + u"n%1.md"_s.arg(i),
                i % 4 == 0 ? u"prose %1"_s.arg(i) : u"- [ ] t%1\n- [x] u%1"_s.arg(i));
        }
        vault.write(u"deep/a/b/c/d/e.md"_s, u"- [ ] deep"_s);
        // Both links point at notes that have tasks, so following either would add entries. The
        // size checked below shows that neither a linked note nor a linked folder is walked.
        vault.symlink(u"link.md"_s, u"f1/g1/n1.md"_s);
        vault.symlink(u"linked"_s, u"f2"_s);
        const auto indexer = makeIndexer(vault);
        // For i = 3 the folder is f3/g0 and the note has tasks, so refusing it costs exactly one
        // entry. The path is captured by value below because this local is destroyed before the
        // indexer that holds the check.
        const QString unreadable = vault.path(u"f3/g0/n3.md"_s);
        indexer->noteLoader().setReadableCheck(
            [unreadable](const QString &path) { return path != unreadable; });
        QSignalSpy spy(indexer.get(), &VaultIndexer::tasksByFileChanged);
        QVERIFY(startAndScan(*indexer, spy));

        // The reference is built one note at a time in walk order, with the same default settings
        // and the same clock as the indexer, so any difference comes from the parallel scan.
        TasksByFile expected;
        const std::optional<QStringList> candidates = NoteLoader::markdownCandidates(vault.root());
        QVERIFY(candidates);
        for (const QString &path : *candidates) {
            const QUrl url = QUrl::fromLocalFile(path);
            const QList<TaskItem> tasks = path == unreadable
                ? QList<TaskItem>()
                : TaskParser::parse(vault.readText(QDir(vault.root()).relativeFilePath(path)), url,
                    ParserSettings(), m_clock.context());
            if (!tasks.isEmpty())
                expected.insert(url, tasks);
        }
        // 300 numbered notes, less 75 of prose, less the unreadable one, plus deep/a/b/c/d/e.md:
        // 225. The fixed number guards against a reference that is wrong in the same way as the
        // scan.
        QCOMPARE(expected.size(), 300 - 75 - 1 + 1);
        QCOMPARE(indexer->tasksByFile(), expected);
        // Compares the keys in iteration order, which pins the order as well as the content.
        QCOMPARE(indexer->tasksByFile().keys(), expected.keys());
    }

    // The notes handed over as the scan merges them are the published ones, each once with its
    // very list, in runs that follow the walk, and all of them are in before the publication.
    void scanHandsEveryNoteWithTasksOverInRunsBeforeItPublishes()
    {
        TempVault vault;
        // Enough notes to fill several runs. 625 of them are prose, and f3/n3.md, which has a
        // task, is refused below, so 1874 remain.
        for (int i = 0; i < 2500; ++i) {
            vault.write(u"f%1/n%2.md"_s.arg(i % 9).arg(i),
                i % 4 == 0 ? u"prose %1"_s.arg(i) : u"- [ ] t%1"_s.arg(i));
        }
        const auto indexer = makeIndexer(vault);
        const QString unreadable = vault.path(u"f3/n3.md"_s);
        indexer->noteLoader().setReadableCheck(
            [unreadable](const QString &path) { return path != unreadable; });
        // Guards runs, because the handler may be called from a thread other than the one that
        // runs the test.
        std::mutex handing;
        QList<VaultIndexer::ScanRun> runs;
        indexer->setScanRunHandler([&](VaultIndexer::ScanRun run) {
            std::lock_guard lock(handing);
            runs.append(std::move(run));
        });
        // Taken at the moment of publication. A run handed over afterwards would make the final
        // size larger than this count.
        qsizetype runsAtPublication = -1;
        connect(indexer.get(), &VaultIndexer::tasksByFileChanged, this, [&] {
            std::lock_guard lock(handing);
            runsAtPublication = runs.size();
        });
        QSignalSpy spy(indexer.get(), &VaultIndexer::tasksByFileChanged);
        QVERIFY(startAndScan(*indexer, spy));

        QCOMPARE(runsAtPublication, runs.size());
        // A single run would satisfy the other checks too, so this one makes sure that the notes
        // really come in portions.
        QVERIFY(runs.size() > 1);
        const std::optional<QStringList> candidates = NoteLoader::markdownCandidates(vault.root());
        QVERIFY(candidates);
        // Maps each note to its place in the walk. The size is read before the insertion takes
        // effect, so the first note gets 0, the second 1 and so on.
        QHash<QUrl, qsizetype> walked;
        for (const QString &path : *candidates)
            walked.insert(QUrl::fromLocalFile(path), walked.size());
        const TasksByFile &published = indexer->tasksByFile();
        QSet<QUrl> handed;
        for (const VaultIndexer::ScanRun &run : std::as_const(runs)) {
            for (qsizetype i = 0; i < run.size(); ++i) {
                const auto &[url, tasks] = run.at(i);
                // Fails if a note comes a second time, in the same run or in a later one.
                QVERIFY2(!handed.contains(url), qPrintable(url.toLocalFile()));
                handed.insert(url);
                // Sharing is stricter than equality: the list handed over has to use the same
                // buffer as the published one. An equal copy would fail.
                QVERIFY(published.value(url).isSharedWith(tasks));
                // Order is checked between neighbours inside a run. Nothing here demands that the
                // runs themselves arrive in walk order.
                if (i > 0)
                    QVERIFY(walked.value(run.at(i - 1).first) < walked.value(url));
            }
        }
        // No note came twice and each one was found in the publication, so equal counts mean that
        // the two sets are the same.
        QCOMPARE(handed.size(), published.size());
        QCOMPARE(published.size(), 2500 - 625 - 1);
    }

    // A note that cannot be read holds none of the notes after it back: their runs are handed
    // over while the rest of the vault is still being read, not once the reading is done.
    void scanHandsRunsOverPastANoteThatCannotBeRead()
    {
        TempVault vault;
        for (int i = 0; i < 3000; ++i)
            vault.write(u"f%1/n%2.md"_s.arg(i % 9).arg(i), u"- [ ] t%1"_s.arg(i));
        const std::optional<QStringList> candidates = NoteLoader::markdownCandidates(vault.root());
        QVERIFY(candidates);
        // The first note of the walk is the worst one to refuse: if an unreadable note blocked its
        // successors, no run could be handed over before the reading is done.
        const QString unreadable = candidates->constFirst();
        const QString last = candidates->constLast();
        std::mutex handing;
        std::condition_variable handed;
        qsizetype runs = 0;
        // Set by the thread that reads the last note and read by the test's thread.
        std::atomic<bool> lastReadBeforeAnyRun = false;
        // What the two handlers capture by reference is declared above the indexer and is
        // therefore destroyed after it.
        const auto indexer = makeIndexer(vault);
        // The walk's last note waits for a first run, which the notes before it fill many times.
        indexer->noteLoader().setReadableCheck([&](const QString &path) {
            if (path == last) {
                // wait_for returns the value of the predicate, so the flag becomes true only if no
                // run came within five seconds. The predicate also covers a run handed over before
                // the wait began. Five seconds is less than timeoutMs, so a scan that waits here
                // in vain can still publish, and the failure shows at the flag instead of at
                // startAndScan.
                std::unique_lock lock(handing);
                lastReadBeforeAnyRun = !handed.wait_for(lock, 5s, [&runs] { return runs > 0; });
            }
            return path != unreadable;
        });
        indexer->setScanRunHandler([&](const VaultIndexer::ScanRun &) {
            {
                // The lock is given up before the notification, so that the woken thread can take
                // it at once.
                std::lock_guard lock(handing);
                ++runs;
            }
            handed.notify_all();
        });
        QSignalSpy spy(indexer.get(), &VaultIndexer::tasksByFileChanged);
        QVERIFY(startAndScan(*indexer, spy));

        QVERIFY(!lastReadBeforeAnyRun);
        // All 3000 notes have a task, and only the first of the walk is missing.
        QCOMPARE(indexer->tasksByFile().size(), 2999);
    }

    // A vault without notes publishes once, empty.
    void scanOfAnEmptyVaultPublishesNothingFound()
    {
        TempVault vault;
        const auto indexer = makeIndexer(vault);
        QSignalSpy spy(indexer.get(), &VaultIndexer::tasksByFileChanged);
        QVERIFY(startAndScan(*indexer, spy));
        // startAndScan has already required the publication itself: even with nothing found,
        // listeners have to learn that the scan is over.
        QVERIFY(spy[0][0].value<TasksByFile>().isEmpty());
    }

    void scanUsesTheIndexersSettings()
    {
        // The note uses both bullet characters, so the expected list shows that
        // allowAlternateBullets given to the constructor has reached the parser the scan runs.
        TempVault vault({ { u"a.md"_s, u"* [ ] star\n- [ ] dash\n"_s } });
        ParserSettings settings;
        settings.allowAlternateBullets = true;
        const auto indexer = makeIndexer(vault, 50ms, settings);
        QSignalSpy spy(indexer.get(), &VaultIndexer::tasksByFileChanged);
        QVERIFY(startAndScan(*indexer, spy));
        QCOMPARE(summarize(indexer->tasksByFile(), vault).value(u"a.md"_s),
            QStringList({ u"0:star"_s, u"1:dash"_s }));
    }

    // Each row names a change on disk, the notes to request, separated by "|", and the complete
    // mapping expected afterwards. b.md is never changed and has to survive every row.
    void reparseOutcomes_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<Summary>("expected");
        const QStringList keep { u"0:keep"_s };
        QTest::newRow("edited") << u"edit"_s << u"a.md"_s
                                << Summary { { u"a.md"_s, { u"0:new"_s, u"1:more"_s } },
                                       { u"b.md"_s, keep } };
        QTest::newRow("deleted") << u"delete"_s << u"a.md"_s << Summary { { u"b.md"_s, keep } };
        QTest::newRow("emptied") << u"empty"_s << u"a.md"_s << Summary { { u"b.md"_s, keep } };
        // Only the old name is requested, so its entry goes and z.md stays unknown, although it is
        // there with a task. The next row requests both names and gets the new entry as well.
        QTest::newRow("renamed, old name")
            << u"rename"_s << u"a.md"_s << Summary { { u"b.md"_s, keep } };
        QTest::newRow("renamed, both names")
            << u"rename"_s << u"a.md|z.md"_s
            << Summary { { u"b.md"_s, keep }, { u"z.md"_s, { u"0:old"_s } } };
        QTest::newRow("unreadable") << u"lock"_s << u"a.md"_s << Summary { { u"b.md"_s, keep } };
        // a.txt contains a task line, so it would gain an entry if a re-parse took any file it is
        // given. The request still has to lead to a publication.
        QTest::newRow("not markdown, existing entry")
            << u"none"_s << u"a.txt"_s
            << Summary { { u"a.md"_s, { u"0:old"_s } }, { u"b.md"_s, keep } };
        QTest::newRow("url twice, later wins")
            << u"edit"_s << u"a.md|a.md"_s
            << Summary { { u"a.md"_s, { u"0:new"_s, u"1:more"_s } }, { u"b.md"_s, keep } };
    }

    void reparseOutcomes()
    {
        QFETCH(QString, change);
        QFETCH(QString, requested);
        QFETCH(Summary, expected);
        TempVault vault({ { u"a.md"_s, u"- [ ] old"_s }, { u"b.md"_s, u"- [ ] keep"_s },
            { u"a.txt"_s, u"- [ ] text"_s } });
        const auto indexer = makeIndexer(vault);
        // Without a LOCK file each path passes, so the scan reads everything. Once the "lock" row
        // creates it, every path except b.md is refused, which makes a.md unreadable while it
        // still exists.
        indexer->noteLoader().setReadableCheck([&vault](const QString &path) {
            return !vault.exists(u"LOCK"_s) || path.endsWith(u"b.md");
        });
        QSignalSpy spy(indexer.get(), &VaultIndexer::tasksByFileChanged);
        QVERIFY(startAndScan(*indexer, spy));
        // Only the explicit request re-parses.
        indexer->watcher()->stop();

        // "none" matches no branch and leaves the vault as it is. "empty" writes text without
        // tasks, not a file of length zero.
        if (change == u"edit")
            vault.write(u"a.md"_s, u"- [ ] new\n- [ ] more"_s);
        else if (change == u"delete")
            vault.remove(u"a.md"_s);
        else if (change == u"empty")
            vault.write(u"a.md"_s, u"all done, nothing left"_s);
        else if (change == u"rename")
            QVERIFY(QDir().rename(vault.path(u"a.md"_s), vault.path(u"z.md"_s)));
        else if (change == u"lock")
            vault.write(u"LOCK"_s, QByteArray());

        QList<QUrl> files;
        for (const QString &name : requested.split(u'|'))
            files.append(QUrl::fromLocalFile(vault.path(name)));
        Log::Capture capture;
        indexer->reparse(files);
        QVERIFY(spy.wait(timeoutMs));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(summarize(indexer->tasksByFile(), vault), expected);
        // It follows the scan's publication and names the notes read again: no other note's
        // list was replaced.
        QCOMPARE(spy[1][1].value<quint64>(), spy[0][1].value<quint64>() + 1);
        // The list comes back just as it was requested: for "a.md|a.md" it holds the same URL
        // twice, and for a.txt it names a file that has no entry.
        QCOMPARE(spy[1][2].value<QList<QUrl>>(), files);
        const TasksByFile before = spy[0][0].value<TasksByFile>();
        const TasksByFile after = spy[1][0].value<TasksByFile>();
        // Equal data pointers mean that an untouched note still has the same list buffer, which an
        // equal list parsed again would not have. Notes that were requested are exempt.
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (!files.contains(it.key()))
                QVERIFY(before.value(it.key()).constData() == it.value().constData());
        }
        // Tasks that vanish because their note became unreadable are said why, once; a note
        // that is gone is not hidden and goes without a word.
        const QStringList lines = capture.texts(u"NoteLoader"_s);
        if (change == u"lock") {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines[0].contains(u"a.md: Permission denied"_s), qPrintable(lines[0]));
        } else {
            // The other rows expect no message at all, including those in which a.md is deleted or
            // renamed.
            QCOMPARE(lines, QStringList());
        }
    }

    void oneStrictlyOrderedPublicationPerRequest()
    {
        TempVault vault({ { u"a.md"_s, u"- [ ] a"_s }, { u"b.md"_s, u"- [ ] b"_s } });
        const auto indexer = makeIndexer(vault);
        QSignalSpy spy(indexer.get(), &VaultIndexer::tasksByFileChanged);
        QVERIFY(startAndScan(*indexer, spy));
        indexer->watcher()->stop();

        // Both notes change before the first request. The requests are then made without running
        // the event loop in between, so merging them would be possible and has to be noticed.
        vault.write(u"a.md"_s, u"- [ ] a2"_s);
        vault.write(u"b.md"_s, u"- [ ] b2"_s);
        indexer->reparse({ QUrl::fromLocalFile(vault.path(u"a.md"_s)) });
        indexer->reparse({});
        indexer->reparse({ QUrl::fromLocalFile(vault.path(u"b.md"_s)) });
        // The scan's publication plus one for each of the three requests.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 4, timeoutMs);
        const auto at = [&](int i) { return summarize(spy[i][0].value<TasksByFile>(), vault); };
        // b.md already has its new text on disk but still shows the old task, because this request
        // did not name it. A publication reflects the requests up to its own and nothing beyond.
        QCOMPARE(at(1), Summary({ { u"a.md"_s, { u"0:a2"_s } }, { u"b.md"_s, { u"0:b"_s } } }));
        QCOMPARE(at(2), at(1)); // an empty request still publishes
        QCOMPARE(at(3), Summary({ { u"a.md"_s, { u"0:a2"_s } }, { u"b.md"_s, { u"0:b2"_s } } }));
    }

    void largeReparseMatchesAFreshScan()
    {
        TempVault vault;
        QList<QUrl> files;
        for (int i = 0; i < 300; ++i) {
            const QString name = u"Burst/n%1.md"_s.arg(i);
            vault.write(name, u"- [ ] task %1\n- [x] done %1\n"_s.arg(i));
            files.append(QUrl::fromLocalFile(vault.path(name)));
        }
        const auto indexer = makeIndexer(vault);
        QSignalSpy spy(indexer.get(), &VaultIndexer::tasksByFileChanged);
        QVERIFY(startAndScan(*indexer, spy));
        indexer->watcher()->stop();

        // A burst large enough to be parsed on several threads, with a removal and a link.
        for (int i = 0; i < 300; i += 3)
            vault.write(u"Burst/n%1.md"_s.arg(i), u"- [ ] changed %1"_s.arg(i));
        // n1 is not among the rewritten notes, whose numbers are multiples of 3. It stays in the
        // request, so the burst also names a note that no longer exists.
        vault.remove(u"Burst/n1.md"_s);
        vault.symlink(u"alias.md"_s, u"Burst/n2.md"_s);
        // Events could name the link just as this request does. A scan does not follow it, so a
        // re-parse must not give it an entry either.
        files.append(QUrl::fromLocalFile(vault.path(u"alias.md"_s)));
        indexer->reparse(files);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, timeoutMs);

        // A second indexer that reads the changed vault from nothing serves as the reference for
        // the updated one.
        const auto fresh = makeIndexer(vault);
        QSignalSpy freshSpy(fresh.get(), &VaultIndexer::tasksByFileChanged);
        QVERIFY(startAndScan(*fresh, freshSpy));
        QCOMPARE(summarize(indexer->tasksByFile(), vault), summarize(fresh->tasksByFile(), vault));
        // 300 notes less the removed one. The alias adds nothing.
        QCOMPARE(indexer->tasksByFile().size(), 299);
    }

    void stopBeforeTheScanEndsPublishesNothing()
    {
        TempVault vault({ { u"a.md"_s, u"- [ ] a"_s } });
        Log::Capture capture;
        const auto indexer = makeIndexer(vault);
        QSignalSpy spy(indexer.get(), &VaultIndexer::tasksByFileChanged);
        indexer->start();
        // The scan can only publish through this thread's event loop, which has not run yet.
        indexer->stop();
        QVERIFY(indexer->isStopped());
        QVERIFY(!indexer->isWatching());
        // Drained before the wait below, so that anything the scan did post would be delivered
        // within those 500 ms.
        m_queues.drain();
        // A request made after the stop must not publish either.
        indexer->reparse({ QUrl::fromLocalFile(vault.path(u"a.md"_s)) });
        // Here running into the timeout is the success, so this wait costs its full half second on
        // every run.
        QVERIFY(!spy.wait(500));
        QVERIFY(indexer->tasksByFile().isEmpty());
        QVERIFY(capture.texts(u"VaultIndexer").isEmpty());
    }

    void releasedWhileWorkIsPendingEndsQuietly()
    {
        TempVault vault({ { u"a.md"_s, u"- [ ] a"_s } });
        auto indexer = makeIndexer(vault);
        // The event loop does not run between the start and the release, so no result can have
        // been delivered while the indexer was alive.
        indexer->start();
        indexer->reparse({ QUrl::fromLocalFile(vault.path(u"a.md"_s)) });
        indexer.reset();
        // Work still under way gets to finish and post its results before the events are
        // processed. There is nothing to compare at the end: the test passes if delivery does not
        // crash.
        m_queues.drain();
        // Posted results find the indexer gone; nothing touches freed memory.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }

    void releasedDuringTheScanStopsItBeforeReturning_data()
    {
        QTest::addColumn<bool>("restarted");
        QTest::newRow("scanning") << false;
        // The first scan still reads when the second starts.
        QTest::newRow("stopped and started again") << true;
    }

    void releasedDuringTheScanStopsItBeforeReturning()
    {
        QFETCH(bool, restarted);
        // Counts the scan's uses of the clock once the indexer is gone, and says when the
        // scan thread first used it.
        struct WatchedClock final : Clock {
            FakeClock inner;
            std::binary_semaphore scanning { 0 };
            // now() is const, so what it changes has to be mutable.
            mutable std::atomic<bool> signalled { false };
            // Set by the test after the indexer is gone. Uses during the destructor are allowed
            // and not counted.
            std::atomic<bool> released { false };
            mutable std::atomic<int> usesAfterRelease { 0 };
            QDateTime now() const override
            {
                if (released.load())
                    usesAfterRelease.fetch_add(1);
                // The scan's first trace line: the scan goes on only after the test has had
                // ample time to release the indexer.
                if (QThread::currentThread() != qApp->thread() && !signalled.exchange(true)) {
                    // The cast is valid because the clock is a non-const local of the test. The
                    // exchange in the condition lets a single call through, which matters because
                    // a binary semaphore must not be released while it already holds its token.
                    const_cast<std::binary_semaphore &>(scanning).release();
                    QThread::msleep(200);
                }
                return inner.now();
            }
            QTimeZone zone() const override { return inner.zone(); }
        };
        TempVault vault;
        for (int i = 0; i < 400; ++i)
            vault.write(u"folder-%1/note-%2.md"_s.arg(i % 20).arg(i), u"- [ ] task\n"_s);
        // Declared before the indexer, so it outlives it. The queues live longer than this clock,
        // however, which is why they are drained before the function ends.
        WatchedClock clock;
        VaultIndexer::Options options;
        options.traceFilePath = m_scratch.filePath(u"trace.log"_s);
        options.queues = &m_queues;
        auto indexer
            = std::make_unique<VaultIndexer>(vaultAt(vault), ParserSettings(), clock, options);
        indexer->start();
        // Blocks until a scan thread has used the clock. From here on the scan is known to be
        // running and to be in its 200 ms pause.
        clock.scanning.acquire();
        if (restarted) {
            // The second scan gets no pause, since signalled stays set, while the first is still
            // held in its own. The release that follows has to deal with both.
            indexer->stop();
            indexer->start();
        }

        indexer.reset();
        // From now on each use of the clock counts as a violation, since the destructor has
        // returned and the scan should have ended with it.
        clock.released = true;
        // Gives a scan that was wrongly left running the time to use the clock before the counter
        // is read.
        m_queues.drain();
        QCOMPARE(clock.usesAfterRelease.load(), 0);
    }

    void externalEditsReachAPublication()
    {
        TempVault vault({ { u"Inbox.md"_s, u"- [ ] one"_s } });
        const auto indexer = makeIndexer(vault);
        QSignalSpy spy(indexer.get(), &VaultIndexer::tasksByFileChanged);
        QVERIFY(startAndScan(*indexer, spy));

        vault.replace(u"Inbox.md"_s, "- [ ] one\n- [ ] two");
        vault.write(u"Later.MD"_s, u"- [ ] later"_s);
        // The scan passes over hidden folders, as scanPublishesNotesWithTasksOnce shows, but an
        // event inside one does lead to an entry.
        vault.write(u".hidden/h.md"_s, u"- [ ] seen by the watcher"_s);
        const Summary expected {
            { u"Inbox.md"_s, { u"0:one"_s, u"1:two"_s } },
            { u"Later.MD"_s, { u"0:later"_s } },
            { u".hidden/h.md"_s, { u"0:seen by the watcher"_s } },
        };
        // The three changes may arrive in one publication or in several, so the test waits for the
        // final mapping and does not count.
        QTRY_COMPARE_WITH_TIMEOUT(summarize(indexer->tasksByFile(), vault), expected, timeoutMs);
    }

    void programWriteIsPublishedOnceWithoutItsTemporaryFile()
    {
        TempVault vault({ { u"Daily.md"_s, u"- [ ] milk"_s } });
        // A longer latency than the default leaves more room for all the events of one save to
        // fall into a single batch.
        const auto indexer = makeIndexer(vault, 100ms);
        QSignalSpy spy(indexer.get(), &VaultIndexer::tasksByFileChanged);
        QVERIFY(startAndScan(*indexer, spy));

        KnownNoteVersions versions;
        QVERIFY(SafeFileWriter(versions).write(
            u"- [x] milk\n- [ ] eggs"_s, vault.path(u"Daily.md"_s), std::nullopt));
        QVERIFY(spy.wait(timeoutMs));
        // The whole mapping is compared, so an entry for the writer's temporary file would fail
        // here.
        QCOMPARE(summarize(indexer->tasksByFile(), vault),
            Summary({ { u"Daily.md"_s, { u"0:milk"_s, u"1:eggs"_s } } }));
        // Several latencies later still only the one publication.
        QVERIFY(!spy.wait(600));
        QCOMPARE(spy.count(), 2);
    }

    void saveThatChangesNoTaskIsNotPublished()
    {
        TempVault vault({ { u"Daily.md"_s, u"- [ ] milk"_s } });
        const auto indexer = makeIndexer(vault);
        QSignalSpy spy(indexer.get(), &VaultIndexer::tasksByFileChanged);
        QVERIFY(startAndScan(*indexer, spy));

        // Saved again as it was, then touched by a mode change: the tasks are the same.
        vault.write(u"Daily.md"_s, u"- [ ] milk"_s);
        QVERIFY(QFile::setPermissions(
            vault.path(u"Daily.md"_s), QFile::permissions(vault.path(u"Daily.md"_s))));
        // Twelve times the 50 ms latency, so events from the two harmless changes have had time to
        // be handled.
        QVERIFY(!spy.wait(600));
        // A real change has to come through now, which shows that the silence before it was not
        // that of a watcher that had stopped working. The count of two covers the scan and this
        // edit.
        vault.write(u"Daily.md"_s, u"- [ ] milk\n- [ ] eggs"_s);
        QVERIFY(spy.wait(timeoutMs));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(summarize(spy.last().at(0).value<TasksByFile>(), vault),
            Summary({ { u"Daily.md"_s, { u"0:milk"_s, u"1:eggs"_s } } }));
    }

    void newFolderWithNotesShowsUp()
    {
        TempVault vault({ { u"a.md"_s, u"- [ ] a"_s } });
        // Placed beside the vault, so that the folder can be moved in by a plain rename.
        QTemporaryDir outside(vault.root() + u"/../outside-XXXXXX"_s);
        QDir().mkpath(outside.filePath(u"Trip/Days"_s));
        QFile plan(outside.filePath(u"Trip/Days/plan.md"_s));
        QVERIFY(plan.open(QIODevice::WriteOnly));
        plan.write("- [ ] pack\n- [ ] go");
        // Closing writes the buffered text out before the folder is moved.
        plan.close();

        const auto indexer = makeIndexer(vault);
        QSignalSpy spy(indexer.get(), &VaultIndexer::tasksByFileChanged);
        QVERIFY(startAndScan(*indexer, spy));

        // The folder arrives complete, so its note is neither created nor changed inside the
        // vault. It can only be found by looking through the new folder, two levels down.
        QVERIFY(QDir().rename(outside.filePath(u"Trip"_s), vault.path(u"Trip"_s)));
        // Here the folders are new as well, and the note may be written before anything watches
        // the inner one.
        vault.write(u"Fresh/Inner/new.md"_s, u"- [ ] fresh"_s);
        const Summary expected {
            { u"a.md"_s, { u"0:a"_s } },
            { u"Trip/Days/plan.md"_s, { u"0:pack"_s, u"1:go"_s } },
            { u"Fresh/Inner/new.md"_s, { u"0:fresh"_s } },
        };
        QTRY_COMPARE_WITH_TIMEOUT(summarize(indexer->tasksByFile(), vault), expected, timeoutMs);
    }

    void folderMovedAwayOrDeletedLosesItsNotes()
    {
        // "Older" begins with "Old", so dropping entries by a bare text prefix would take keep.md
        // along with the moved folder. Old/Deep/n.md checks that nested notes go too.
        TempVault vault({ { u"a.md"_s, u"- [ ] a"_s }, { u"Old/Deep/n.md"_s, u"- [ ] n"_s },
            { u"Old/m.md"_s, u"- [ ] m"_s }, { u"Gone/g.md"_s, u"- [ ] g"_s },
            { u"Older/keep.md"_s, u"- [ ] k"_s } });
        QTemporaryDir outside(vault.root() + u"/../outside-XXXXXX"_s);
        const auto indexer = makeIndexer(vault);
        QSignalSpy spy(indexer.get(), &VaultIndexer::tasksByFileChanged);
        QVERIFY(startAndScan(*indexer, spy));
        QCOMPARE(indexer->tasksByFile().size(), 5);

        // One folder is moved out with its notes intact and the other is really deleted. Both have
        // to lose their entries.
        QVERIFY(QDir().rename(vault.path(u"Old"_s), outside.filePath(u"Old"_s)));
        QVERIFY(QDir(vault.path(u"Gone"_s)).removeRecursively());
        const Summary expected {
            { u"a.md"_s, { u"0:a"_s } },
            { u"Older/keep.md"_s, { u"0:k"_s } },
        };
        QTRY_COMPARE_WITH_TIMEOUT(summarize(indexer->tasksByFile(), vault), expected, timeoutMs);
    }

    void lostEventsRereadEverything()
    {
        TempVault vault({ { u"a.md"_s, u"- [ ] a"_s }, { u"b.md"_s, u"- [ ] b"_s } });
        // The latency is far above timeoutMs, so an ordinary batch of events could not bring the
        // change in time. Passing depends on the reaction to the overflow.
        const auto indexer = makeIndexer(vault, 60s);
        QSignalSpy spy(indexer.get(), &VaultIndexer::tasksByFileChanged);
        QVERIFY(startAndScan(*indexer, spy));

        // Changes made while nothing listened, as when the kernel drops events: no event will
        // ever name them.
        indexer->watcher()->stop();
        vault.remove(u"b.md"_s);
        vault.write(u"a.md"_s, u"- [ ] a2"_s);
        QVERIFY(indexer->watcher()->start());
        // The overflow is simulated only once the restarted watcher is ready.
        indexer->watcher()->ready().wait();
        indexer->watcher()->simulateOverflowForTesting();
        const Summary expected { { u"a.md"_s, { u"0:a2"_s } } };
        QTRY_COMPARE_WITH_TIMEOUT(summarize(indexer->tasksByFile(), vault), expected, timeoutMs);
    }

    void scanDoesNotUndoNewerReparses()
    {
        TempVault vault(
            { { u"race.md"_s, u"- [ ] old title"_s }, { u"other.md"_s, u"- [ ] o"_s } });
        const auto indexer = makeIndexer(vault);
        ScanHold hold(*indexer);
        QSignalSpy spy(indexer.get(), &VaultIndexer::tasksByFileChanged);
        indexer->start();
        // From here on the scan has the old text of race.md in hand but has not published it.
        hold.parsed.acquire();
        // The explicit request is to be the only re-parse.
        indexer->watcher()->stop();

        // The scan has read the old text; the note changes and its re-parse lands first.
        vault.write(u"race.md"_s, u"intro\n- [ ] new title"_s);
        indexer->reparse({ QUrl::fromLocalFile(vault.path(u"race.md"_s)) });
        // The scan is still held, so this first publication is the one of the re-parse.
        QVERIFY(spy.wait(timeoutMs));
        hold.mayPublish.release();

        const Summary fresh {
            { u"race.md"_s, { u"1:new title"_s } },
            { u"other.md"_s, { u"0:o"_s } },
        };
        // In order: the re-parse made during the hold, the scan with its older text, and the
        // re-parse applied again on top. Without the third, the old title would stay in place.
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, timeoutMs);
        // The scan's own publication is its view; the re-parse after it is the newest.
        QCOMPARE(summarize(spy[1][0].value<TasksByFile>(), vault).value(u"race.md"_s),
            QStringList { u"0:old title"_s });
        QCOMPARE(summarize(indexer->tasksByFile(), vault), fresh);
    }

    // The tasks shown before the scan (a cached copy) stay the very lists (and URLs) of the notes
    // the scan finds unchanged, whether they come before the notes are read or while they are, so
    // that the scan's publication differs from them only in the notes that changed.
    void scanKeepsTheKnownListsOfUnchangedNotes_data()
    {
        QTest::addColumn<bool>("beforeStart");
        QTest::newRow("known before the scan") << true;
        QTest::newRow("known once the notes are read") << false;
    }
    void scanKeepsTheKnownListsOfUnchangedNotes()
    {
        QFETCH(bool, beforeStart);
        TempVault vault({ { u"same.md"_s, u"- [ ] same 📅 2024-05-01\n  - [ ] sub\n"_s },
            { u"changed.md"_s, u"- [ ] new text\n"_s }, { u"added.md"_s, u"- [ ] added\n"_s } });
        // Parses with the settings and clock the indexer uses, so that an unchanged note gives an
        // equal list. The list and its URL are still built separately, so later sharing can only
        // come from the indexer adopting the known ones.
        const auto parsed = [&](const QString &note, const QString &text) {
            const QUrl url = QUrl::fromLocalFile(vault.path(note));
            return std::pair(
                url, TaskParser::parse(text, url, ParserSettings(), m_clock.context()));
        };
        // Covers a note with the same text, one with other text and one that is no longer on disk.
        // added.md is left out, so the scan also meets a note it has no known list for.
        TasksByFile known;
        for (const auto &[note, text] :
            { std::pair(u"same.md"_s, u"- [ ] same 📅 2024-05-01\n  - [ ] sub\n"_s),
                std::pair(u"changed.md"_s, u"- [ ] old text\n"_s),
                std::pair(u"gone.md"_s, u"- [ ] gone\n"_s) }) {
            const auto [url, tasks] = parsed(note, text);
            known.insert(url, tasks);
        }
        const auto indexer = makeIndexer(vault);
        ScanHold hold(*indexer);
        QSignalSpy spy(indexer.get(), &VaultIndexer::tasksByFileChanged);
        if (beforeStart)
            indexer->setKnownTasks(known);
        indexer->start();
        // With the scan held at this point, the second row can supply the known tasks after the
        // notes are read and still before the publication.
        hold.parsed.acquire();
        if (!beforeStart)
            indexer->setKnownTasks(known);
        hold.mayPublish.release();
        QVERIFY(spy.wait(timeoutMs));

        const TasksByFile &scanned = indexer->tasksByFile();
        const QUrl same = QUrl::fromLocalFile(vault.path(u"same.md"_s));
        const QUrl changed = QUrl::fromLocalFile(vault.path(u"changed.md"_s));
        QVERIFY(scanned.value(same).isSharedWith(known.value(same)));
        QVERIFY(!scanned.value(changed).isSharedWith(known.value(changed)));
        // The unchanged note's URL is the known one as well, not a second copy of it.
        QUrl scannedURL = scanned.constFind(same).key();
        // Both keys are copied because data_ptr() cannot be called on a const QUrl. A copy shares
        // its data with the original, so the pointers still tell whether the two keys are one.
        QUrl knownURL = known.constFind(same).key();
        QCOMPARE(scannedURL.data_ptr(), knownURL.data_ptr());
        // gone.md was known but is not expected, so known tasks never add a note that the scan did
        // not find. The subtask and the date do not show, since the summary holds root titles
        // only.
        const Summary expected {
            { u"same.md"_s, { u"0:same"_s } },
            { u"changed.md"_s, { u"0:new text"_s } },
            { u"added.md"_s, { u"0:added"_s } },
        };
        QCOMPARE(summarize(scanned, vault), expected);
    }

    // The filter works on the path text, so none of these files has to exist.
    void eventPathFilter_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("passed");
        QTest::newRow("note") << u"/v/a.md"_s << true;
        QTest::newRow("upper case") << u"/v/A.MD"_s << true;
        QTest::newRow("hidden folder") << u"/v/.hidden/a.md"_s << true;
        // Folder names are matched with their letter case, unlike the extension: .Obsidian passes
        // although .obsidian is refused.
        QTest::newRow("other letter case") << u"/v/.Obsidian/a.md"_s << true;
        QTest::newRow("obsidian") << u"/v/.obsidian/a.md"_s << false;
        // An excluded folder counts at any depth, not just directly below the root.
        QTest::newRow("trash deep") << u"/v/x/.trash/a.md"_s << false;
        QTest::newRow("git") << u"/v/.git/a.md"_s << false;
        // The name contains ".md" but does not end with it.
        QTest::newRow("temporary file")
            << u"/v/.a.md.qrl-0F8E9A3C-1B2D-4E5F-8A9B-0C1D2E3F4A5B"_s << false;
        QTest::newRow("text") << u"/v/a.txt"_s << false;
    }

    void eventPathFilter()
    {
        QFETCH(QString, path);
        QFETCH(bool, passed);
        // A path that passes comes back as a local file URL, and one that does not is dropped
        // without a placeholder.
        const QList<QUrl> urls = VaultIndexer::eventFileURLs({ path });
        QCOMPARE(urls, passed ? QList<QUrl> { QUrl::fromLocalFile(path) } : QList<QUrl> {});
    }
};

} // namespace Quorrel

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated moc
// code has to be included below.
QRL_TEST_MAIN(Quorrel::VaultIndexerTest)
#include "vaultindexertest.moc"
