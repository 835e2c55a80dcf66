// The indexing life cycle of the application state: the previous vault's lists kept while an
// uncached one loads, which notes go to the identity store and the search index, one
// notification per publication, and stale passes of a vault that is no longer selected.
#include <algorithm>
#include <atomic>
#include <thread>

#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>

#include "app/appstate.h"
#include "app/intentcontext.h"
#include "app/listnavigation.h"
#include "app/tasklistmodel.h"
#include "app/vaultsession.h"
#include "appstateindexinghelpers.h"
#include "identity/taskidentitystore.h"
#include "model/taskparser.h"
#include "platform/threads/serialqueue.h"
#include "testlib/appharness.h"
#include "testlib/testmain.h"
#include "vault/cache/taskcache.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::AppHarness;
using Quorrel::Test::ScanGate;
using Quorrel::Test::TempVault;
using Quorrel::Test::timeoutMs;
using Quorrel::Test::titles;

namespace Quorrel {

namespace {

// A publication reads a few settings of its own (desktop search on or off, the daily note's
// place once); more means a query reads them again each time it is asked.
constexpr int maxSettingsReadsPerPublication = 4;

QStringList notePaths(const QList<QUrl> &urls, const TempVault &folder)
{
    QStringList paths;
    for (const QUrl &url : urls)
        paths.append(QDir(folder.root()).relativeFilePath(url.toLocalFile()));
    paths.sort();
    return paths;
}

QStringList notePaths(const TasksByFile &tasksByFile, const TempVault &folder)
{
    return notePaths(tasksByFile.keys(), folder);
}

// The state over the folder's vault, started, with each task cache save recorded in `saved`
// instead of written.
AppState &startRecordingCacheSaves(
    AppHarness &harness, const TempVault &folder, QList<TasksByFile> &saved)
{
    AppServices services = harness.services();
    services.saveCache = [&saved](const TasksByFile &tasks, const Vault &) { saved.append(tasks); };
    AppState &state = harness.makeFor({ harness.vaultFor(folder) }, services);
    state.session().start();
    return state;
}

} // namespace

class AppStateIndexingTest : public QObject {
    Q_OBJECT

private:
    Log::Capture m_quiet;

private Q_SLOTS:
    void uncachedVaultKeepsThePreviousLists()
    {
        TempVault first({ { u"a.md"_s, u"- [ ] first vault\n"_s } });
        TempVault second({ { u"b.md"_s, u"- [ ] second vault\n"_s } });
        AppHarness harness;
        const Vault firstVault = harness.vaultFor(first);
        const Vault secondVault = harness.vaultFor(second);
        AppState &state = harness.startWith({ firstVault, secondVault });
        QCOMPARE(titles(state.navigation().tasksByFile()), QStringList({ u"first vault"_s }));
        const QList<TaskList> firstLists = state.navigation().lists();
        ScanGate gate;
        gate.install(harness);
        QSignalSpy loading(&state.navigation(), &ListNavigation::isLoadingChanged);

        state.session().selectVault(secondVault);

        QVERIFY(state.navigation().isLoading());
        QCOMPARE(loading.count(), 1);
        QCOMPARE(state.session().selectedVault(), std::optional(secondVault));
        QCOMPARE(titles(state.navigation().tasksByFile()), QStringList({ u"first vault"_s }));
        QCOMPARE(state.navigation().lists(), firstLists);

        gate.open.release();
        QVERIFY(state.waitUntilIdleForTesting());
        QVERIFY(!state.navigation().isLoading());
        QCOMPARE(titles(state.navigation().tasksByFile()), QStringList({ u"second vault"_s }));
    }

    void changedAndRemovedNotes()
    {
        TempVault folder({ { u"gone.md"_s, u"- [ ] will be deleted\n"_s },
            { u"emptied.md"_s, u"- [ ] will lose its task\n"_s },
            { u"edited.md"_s, u"- [ ] will change\n"_s }, { u"kept.md"_s, u"- [ ] stays\n"_s } });
        AppHarness harness;
        harness.defaults.setBoolean(u"spotlightIndexingEnabled"_s, true);
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        const QList<Test::RecordingDesktopSearchIndex::Call> first = harness.desktopSearch.calls();
        QCOMPARE(first.size(), 2);
        QVERIFY(first.at(0).isClear);
        QCOMPARE(notePaths(first.at(1).changed, folder),
            QStringList({ u"edited.md"_s, u"emptied.md"_s, u"gone.md"_s, u"kept.md"_s }));
        QCOMPARE(first.at(1).vaultRoot, QUrl::fromLocalFile(folder.root()));
        harness.desktopSearch.clear();

        folder.remove(u"gone.md"_s);
        folder.write(u"emptied.md"_s, u"nothing to do\n"_s);
        folder.write(u"edited.md"_s, u"- [ ] has changed\n"_s);
        state.session().indexer()->reparse({ QUrl::fromLocalFile(folder.path(u"gone.md"_s)),
            QUrl::fromLocalFile(folder.path(u"emptied.md"_s)),
            QUrl::fromLocalFile(folder.path(u"edited.md"_s)) });
        QVERIFY(state.waitUntilIdleForTesting());

        const QList<Test::RecordingDesktopSearchIndex::Call> calls = harness.desktopSearch.calls();
        QVERIFY(!calls.isEmpty());
        QCOMPARE(notePaths(calls.first().changed, folder), QStringList({ u"edited.md"_s }));
        QCOMPARE(notePaths(calls.first().removed, folder),
            QStringList({ u"emptied.md"_s, u"gone.md"_s }));

        // Only the deleted note was reported as deleted: its record missed once.
        TaskIdentityStore::Locked locked = harness.identityStore.lock();
        int goneMisses = -1;
        int emptiedMisses = -1;
        for (const IdentityRecord &record : locked.state().records.records()) {
            if (record.relativePath == u"gone.md"_s)
                goneMisses = record.missCount;
            if (record.relativePath == u"emptied.md"_s)
                emptiedMisses = record.missCount;
        }
        QCOMPARE(goneMisses, 1);
        QCOMPARE(emptiedMisses, 0);
    }

    void aPublicationComparesOnlyTheNotesReadAgain_data()
    {
        QTest::addColumn<quint64>("first");
        QTest::addColumn<quint64>("second");
        QTest::addColumn<QStringList>("changed");
        QTest::newRow("it follows the last one applied")
            << quint64(5) << quint64(6) << QStringList({ u"a.md"_s });
        QTest::newRow("one was missed")
            << quint64(5) << quint64(7) << QStringList({ u"a.md"_s, u"b.md"_s });
        QTest::newRow("serials not known")
            << quint64(0) << quint64(0) << QStringList({ u"a.md"_s, u"b.md"_s });
    }

    // The indexer tells which notes a publication read again: when the session applied the
    // publication before it, no other note is compared, however many the vault holds. Here b
    // changed behind that list's back, so whether b is seen tells whether it was compared.
    void aPublicationComparesOnlyTheNotesReadAgain()
    {
        QFETCH(quint64, first);
        QFETCH(quint64, second);
        QFETCH(QStringList, changed);
        TempVault folder({ { u"a.md"_s, u"- [ ] a\n"_s }, { u"b.md"_s, u"- [ ] b\n"_s } });
        AppHarness harness;
        harness.defaults.setBoolean(u"spotlightIndexingEnabled"_s, true);
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        const Vault vault = *state.session().selectedVault();
        const DateContext date = harness.clock.context();
        const auto note = [&](const QString &name, const QString &text) {
            const QUrl url = QUrl::fromLocalFile(folder.path(name));
            return std::pair(url, TaskParser::parse(text, url, ParserSettings(), date));
        };
        TasksByFile tasks;
        for (const auto &[url, list] :
            { note(u"a.md"_s, u"- [ ] a one\n"_s), note(u"b.md"_s, u"- [ ] b one\n"_s) })
            tasks.insert(url, list);
        state.session().applyIndexerUpdate(tasks, vault, first, {});
        QVERIFY(state.waitUntilIdleForTesting());
        harness.desktopSearch.clear();

        const auto a = note(u"a.md"_s, u"- [ ] a two\n"_s);
        const auto b = note(u"b.md"_s, u"- [ ] b two\n"_s);
        tasks.insert(a.first, a.second);
        tasks.insert(b.first, b.second);
        state.session().applyIndexerUpdate(tasks, vault, second, { a.first });
        QVERIFY(state.waitUntilIdleForTesting());
        const QList<Test::RecordingDesktopSearchIndex::Call> calls = harness.desktopSearch.calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(notePaths(calls.first().changed, folder), changed);
    }

    void searchIndexOffSyncsNothing()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] one\n"_s } });
        AppHarness harness;
        harness.startWith({ harness.vaultFor(folder) });
        const QList<Test::RecordingDesktopSearchIndex::Call> calls = harness.desktopSearch.calls();
        QCOMPARE(calls.size(), 1);
        QVERIFY(calls.first().isClear);

        harness.state->session().refreshDesktopSearchIndex();
        QVERIFY(harness.state->waitUntilIdleForTesting());
        QCOMPARE(harness.desktopSearch.calls().size(), 2);
        QVERIFY(harness.desktopSearch.calls().last().isClear);
    }

    void everyPublicationPostsOnce()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] one\n"_s } });
        AppHarness harness;
        AppState &state = harness.makeFor({ harness.vaultFor(folder) });
        QSignalSpy posted(&state.session().initialScan(), &IntentContext::initialScanDidComplete);
        state.session().start();
        QVERIFY(state.waitUntilIdleForTesting());
        QCOMPARE(posted.count(), 1);
        QVERIFY(state.session().initialScan().isInitialScanComplete());
        const QString cachePath
            = TaskCache::cacheFileURL(*state.session().selectedVault())->toLocalFile();
        harness.clock.advance(VaultSession::cacheSaveDelay.count());
        harness.scheduler.runDue();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(cachePath), timeoutMs);
        QFile::remove(cachePath);

        // A publication that changes nothing still posts once and rewrites the cache.
        state.session().indexer()->reparse({ QUrl::fromLocalFile(folder.path(u"a.md"_s)) });
        QVERIFY(state.waitUntilIdleForTesting());
        QCOMPARE(posted.count(), 2);
        harness.clock.advance(VaultSession::cacheSaveDelay.count());
        harness.scheduler.runDue();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(cachePath), timeoutMs);
    }

    // A burst of publications is written to the task cache once, as its last; what is left
    // unwritten goes when indexing stops.
    void publicationsReachTheCacheOncePerDelay()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] one\n"_s } });
        AppHarness harness;
        QList<TasksByFile> saved;
        AppState &state = startRecordingCacheSaves(harness, folder, saved);
        QVERIFY(state.waitUntilIdleForTesting());
        const QUrl note = QUrl::fromLocalFile(folder.path(u"a.md"_s));
        for (const QString &text : { u"two"_s, u"three"_s, u"four"_s }) {
            folder.write(u"a.md"_s, u"- [ ] "_s + text + u'\n');
            state.session().indexer()->reparse({ note });
            QVERIFY(state.waitUntilIdleForTesting());
        }
        QCOMPARE(titles(state.navigation().tasksByFile()), QStringList({ u"four"_s }));
        QCOMPARE(saved.size(), 0);

        harness.clock.advance(VaultSession::cacheSaveDelay.count());
        harness.scheduler.runDue();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(titles(saved.last()), QStringList({ u"four"_s }));
        // Nothing published since: nothing to write.
        harness.clock.advance(VaultSession::cacheSaveDelay.count());
        harness.scheduler.runDue();
        QCOMPARE(saved.size(), 1);

        folder.write(u"a.md"_s, u"- [ ] five\n"_s);
        state.session().indexer()->reparse({ note });
        QVERIFY(state.waitUntilIdleForTesting());
        QCOMPARE(saved.size(), 1);
        state.session().stopIndexing();
        QCOMPARE(saved.size(), 2);
        QCOMPARE(titles(saved.last()), QStringList({ u"five"_s }));
    }

    // What a shown publication is asked (lists, counts, chips, badge) needs the Daily Notes
    // settings once, and ours about as often, not once per question, and today's note as it
    // was; their absence is traced once for the whole run.
    void aPublicationReadsTheDailyNoteSettingsOnce()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] one 📅 2024-05-01 #home\n- [ ] two\n"_s } });
        int settingsReads = 0;
        AppHarness harness;
        harness.defaults.setReadHookForTesting([&settingsReads] { ++settingsReads; });
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        const QUrl note = QUrl::fromLocalFile(folder.path(u"a.md"_s));
        for (const QString &list : { u"smart.today"_s, u"smart.inbox"_s }) {
            state.navigation().selectList(list);
            harness.vaultManager.dailyNotesConfigReads = 0;
            settingsReads = 0;
            const int workedOut = state.navigation().dailyNotesWorkedOutForTesting();
            state.session().indexer()->reparse({ note });
            QVERIFY(state.waitUntilIdleForTesting());
            QVERIFY(state.navigation().todayCount() + state.navigation().inboxCount() > 0);
            state.navigation().sharedTasksForActiveList();
            state.navigation().activeListCounts();
            state.navigation().tagCounts(10);
            state.navigation().shownTasks();
            state.navigation().updateLauncherBadge();
            QCOMPARE(harness.vaultManager.dailyNotesConfigReads, 1);
            QVERIFY2(settingsReads <= maxSettingsReadsPerPublication,
                QByteArray::number(settingsReads).constData());
            // Nothing it is worked out from changed: no date formatter is made for it again.
            QCOMPARE(state.navigation().dailyNotesWorkedOutForTesting(), workedOut);
        }
        harness.defaults.setReadHookForTesting({});
        QFile trace(harness.dir.filePath(u"trace.log"_s));
        QVERIFY(trace.open(QIODevice::ReadOnly));
        QCOMPARE(trace.readAll().count("no readable config"), 1);
    }

    // The daily note's place set in our settings counts at once, without a publication.
    void aDailyNoteOverrideCountsWithoutAPublication()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] one\n"_s } });
        AppHarness harness;
        const Vault vault = harness.vaultFor(folder);
        AppState &state = harness.startWith({ vault });
        const std::optional<QUrl> before = state.navigation().todayDailyNoteURL();
        QVERIFY(before);
        DailyNoteResolver::setOverride(vault, u"Journal"_s, u"YYYY-MM-DD"_s, harness.defaults);
        const std::optional<QUrl> after = state.navigation().todayDailyNoteURL();
        QVERIFY(after);
        QCOMPARE(after->adjusted(QUrl::RemoveFilename).path(),
            QDir(folder.root()).filePath(u"Journal/"_s));
        DailyNoteResolver::setOverride(vault, std::nullopt, std::nullopt, harness.defaults);
        QCOMPARE(state.navigation().todayDailyNoteURL(), before);
    }

    // A search keeps the tasks it shows whole in place and copies only a parent it thins.
    void aFilteredListSharesTheTasksItKeepsWhole()
    {
        TempVault folder({ { u"a.md"_s,
            u"- [ ] milk #shop\n- [ ] bread\n- [ ] errands\n  - [ ] milk again\n  - [ ] eggs\n"_s } });
        AppHarness harness;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        state.navigation().selectList(u"smart.inbox"_s);
        const QList<SharedTask> all = state.navigation().sharedTasksForActiveList();
        const auto shown = [](const QList<SharedTask> &tasks, const QString &text) {
            const auto it = std::find_if(tasks.cbegin(), tasks.cend(),
                [&text](const SharedTask &task) { return task->text == text; });
            return it == tasks.cend() ? std::optional<SharedTask>() : std::optional(*it);
        };
        QVERIFY(shown(all, u"milk #shop"_s) && shown(all, u"errands"_s));
        state.navigation().setSearchQuery(u"MILK"_s);
        const QList<SharedTask> found = state.navigation().sharedTasksForActiveList();
        QCOMPARE(found.size(), 2);
        const std::optional<SharedTask> milk = shown(found, u"milk #shop"_s);
        const std::optional<SharedTask> errands = shown(found, u"errands"_s);
        QVERIFY(milk && errands);
        QVERIFY(milk->isSameAs(*shown(all, u"milk #shop"_s)));
        QCOMPARE((*errands)->subtasks.size(), 1);
        QCOMPARE((*errands)->subtasks.at(0).text, u"milk again"_s);
        QVERIFY(!errands->isSameAs(*shown(all, u"errands"_s)));
    }

    // A state's first-scan flag and reconcile passes are its own: another state's finished scan
    // says nothing about a vault this one has not read yet.
    void theFirstScanFlagBelongsToItsSession()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] one\n"_s } });
        AppHarness scanned;
        AppState &done = scanned.startWith({ scanned.vaultFor(folder) });
        QVERIFY(done.session().initialScan().isInitialScanComplete());

        AppHarness fresh;
        AppState &waiting = fresh.make();
        QVERIFY(!waiting.session().initialScan().isInitialScanComplete());
        QVERIFY(&waiting.session().identityReconcileQueue()
            != &done.session().identityReconcileQueue());
    }

    void staleReconcilePassIsIgnored()
    {
        TempVault first({ { u"a.md"_s, u"- [ ] first\n"_s } });
        TempVault second({ { u"b.md"_s, u"- [ ] second\n"_s } });
        AppHarness harness;
        const Vault secondVault = harness.vaultFor(second);
        AppState &state = harness.startWith({ harness.vaultFor(first), secondVault });
        QSignalSpy posted(&state.session().initialScan(), &IntentContext::initialScanDidComplete);

        // A publication of the first vault whose pass waits behind a held queue.
        std::binary_semaphore hold { 0 };
        state.session().identityReconcileQueue().async([&hold] { hold.acquire(); });
        QSignalSpy published(&state.navigation(), &ListNavigation::tasksByFileChanged);
        state.session().indexer()->reparse({ QUrl::fromLocalFile(first.path(u"a.md"_s)) });
        QVERIFY(published.wait(timeoutMs));

        ScanGate gate;
        gate.install(harness);
        state.session().selectVault(secondVault);
        QVERIFY(!state.session().initialScan().isInitialScanComplete());
        hold.release();
        state.session().identityReconcileQueue().drain();
        QCoreApplication::processEvents();

        // The first vault's pass neither set the flag nor posted for the second vault.
        QVERIFY(!state.session().initialScan().isInitialScanComplete());
        QCOMPARE(posted.count(), 0);

        gate.open.release();
        QVERIFY(state.waitUntilIdleForTesting());
        QVERIFY(state.session().initialScan().isInitialScanComplete());
        QCOMPARE(posted.count(), 1);
    }

    void stoppingClearsTheSearchIndexAndDeactivates()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] one\n"_s } });
        AppHarness harness;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        QVERIFY(harness.identityStore.lock().state().activeVaultID);
        harness.desktopSearch.clear();

        state.session().stopIndexing();

        QVERIFY(!state.session().indexer());
        QVERIFY(!harness.identityStore.lock().state().activeVaultID);
        state.session().identityReconcileQueue().drain();
        QCOMPARE(harness.desktopSearch.calls().size(), 1);
        QVERIFY(harness.desktopSearch.calls().first().isClear);
    }

    // A process that ends without destroying its state (freeing a large vault's tasks would
    // hold the quit up) winds it down as destroying it would: the unsaved tasks go to the
    // cache, indexing stops, and what the reconcile queue still holds has run when it returns,
    // the clearing of the search index included.
    void stoppingTheBackgroundWorkEndsWhatDestroyingWould()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] one\n"_s } });
        AppHarness harness;
        QList<TasksByFile> saved;
        AppState &state = startRecordingCacheSaves(harness, folder, saved);
        QVERIFY(state.waitUntilIdleForTesting());
        folder.write(u"a.md"_s, u"- [ ] two\n"_s);
        state.session().indexer()->reparse({ QUrl::fromLocalFile(folder.path(u"a.md"_s)) });
        QVERIFY(state.waitUntilIdleForTesting());
        QCOMPARE(saved.size(), 0);
        harness.desktopSearch.clear();
        std::atomic<bool> slowPassRan = false;
        state.session().identityReconcileQueue().async([&slowPassRan] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            slowPassRan = true;
        });

        state.stopBackgroundWork();

        QVERIFY(slowPassRan);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(titles(saved.last()), QStringList({ u"two"_s }));
        QVERIFY(!state.session().indexer());
        QVERIFY(!harness.identityStore.lock().state().activeVaultID);
        QCOMPARE(harness.desktopSearch.calls().size(), 1);
        QVERIFY(harness.desktopSearch.calls().first().isClear);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::AppStateIndexingTest)
#include "appstateindexingtest.moc"
