// The warm start of the application state: the task cache shown before the first scan and
// read ahead of the start, the indexer made ahead and taken over, and the first lists gathered
// off the main thread where they are shown from.
#include <atomic>

#include <QSignalSpy>
#include <QThread>

#include "app/appstate.h"
#include "app/listnavigation.h"
#include "app/tasklistmodel.h"
#include "appstateindexinghelpers.h"
#include "model/taskparser.h"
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

TaskItem cachedTask(const QUrl &note, const QString &text)
{
    TaskItem task;
    task.id = text;
    task.sourceFile = note;
    task.text = text;
    task.rawText = text;
    return task;
}

// A cache of one note holding one task.
TasksByFile cacheOf(const QUrl &note, const QString &text)
{
    return { { note, { cachedTask(note, text) } } };
}

} // namespace

class AppStateWarmStartTest : public QObject {
    Q_OBJECT

private:
    Log::Capture m_quiet;

private Q_SLOTS:
    void cacheIsShownBeforeTheFirstScan()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] from disk 📅 2024-05-01\n"_s } });
        AppHarness harness;
        const Vault vault = harness.vaultFor(folder);
        const QUrl note = QUrl::fromLocalFile(folder.path(u"a.md"_s));
        TaskItem cached = cachedTask(note, u"from cache"_s);
        cached.due = QDateTime(QDate(2024, 5, 3), QTime(0, 0), QTimeZone::utc());
        TaskCache::save({ { note, { cached } } }, vault, harness.clock, harness.cacheSaves);
        ScanGate gate;
        gate.install(harness);
        AppState &state = harness.makeFor({ vault });

        state.session().start();

        // The cache is read on a worker: until it is in, the window shows its placeholders.
        QVERIFY(state.navigation().isLoading());
        QTRY_COMPARE_WITH_TIMEOUT(
            titles(state.navigation().tasksByFile()), QStringList({ u"from cache"_s }), timeoutMs);
        QVERIFY(!state.navigation().isLoading());
        QCOMPARE(state.navigation().lists().size(), 4);
        QCOMPARE(harness.badge.counts, QList<int>({ 1 }));

        gate.open.release();
        QVERIFY(state.waitUntilIdleForTesting());
        QCOMPARE(titles(state.navigation().tasksByFile()), QStringList({ u"from disk"_s }));
        // The first pass compares against nothing: every note is reconciled once.
        const QList<Test::RecordingDesktopSearchIndex::Call> calls = harness.desktopSearch.calls();
        QVERIFY(!calls.isEmpty());
        QVERIFY(calls.first().isClear);
    }

    // At a warm start the scan finds most notes as the cache had them: its publication keeps
    // the cached lists of those, so the list shown builds rows for the changed note alone and
    // neither resets nor rewrites the others.
    void theScanAfterTheCacheReplacesOnlyChangedNotes()
    {
        const QList<std::pair<QString, QString>> notes { { u"a.md"_s,
                                                             u"- [ ] alpha\n- [ ] beta\n"_s },
            { u"b.md"_s, u"- [ ] changed on disk\n"_s }, { u"c.md"_s, u"- [ ] gamma\n"_s } };
        TempVault folder({ { notes[0].first, notes[0].second }, { notes[1].first, notes[1].second },
            { notes[2].first, notes[2].second } });
        AppHarness harness;
        TasksByFile cached;
        for (const auto &[name, text] : notes) {
            const QUrl url = QUrl::fromLocalFile(folder.path(name));
            cached.insert(url,
                TaskParser::parse(name == u"b.md"_s ? u"- [ ] as cached\n"_s : text, url,
                    ParserSettings(), harness.clock.context()));
        }
        ScanGate gate;
        gate.install(harness);
        AppServices services = harness.services();
        services.loadCache = [&cached](const Vault &) { return cached; };
        AppState &state = harness.makeFor({ harness.vaultFor(folder) }, services);
        state.session().start();
        QTRY_VERIFY_WITH_TIMEOUT(
            titles(state.navigation().tasksByFile()).contains(u"as cached"_s), timeoutMs);

        // What the list view does with each publication.
        TaskListModel model;
        const auto show = [&] {
            model.setList(*state.navigation().activeList(),
                state.navigation().sharedTasksForActiveList(), {}, {});
        };
        state.navigation().selectList(u"smart.inbox"_s);
        show();
        QCOMPARE(model.rowCount(), 4);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy rewritten(&model, &QAbstractItemModel::dataChanged);

        gate.open.release();
        QVERIFY(state.waitUntilIdleForTesting());
        QVERIFY(titles(state.navigation().tasksByFile()).contains(u"changed on disk"_s));
        show();
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.rowsBuilt(), 1);
        QCOMPARE(resets.count(), 0);
        // The changed note's row alone, shown in place.
        QCOMPARE(rewritten.count(), 1);
        QCOMPARE(rewritten.first().at(0).toModelIndex().row(), 2);
        QCOMPARE(rewritten.first().at(1).toModelIndex().row(), 2);
        const QUrl a = QUrl::fromLocalFile(folder.path(u"a.md"_s));
        QVERIFY(state.navigation().tasksByFile().value(a).isSharedWith(cached.value(a)));
    }

    // A cache read slower than the first scan is older than what is shown: it never replaces it.
    void aCacheReadAfterTheScanIsDropped()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] from disk\n"_s } });
        AppHarness harness;
        const Vault vault = harness.vaultFor(folder);
        const QUrl note = QUrl::fromLocalFile(folder.path(u"a.md"_s));
        std::binary_semaphore release { 0 };
        std::atomic<bool> onMainThread = false;
        AppServices services = harness.services();
        services.loadCache = [&](const Vault &) {
            onMainThread = QThread::currentThread() == qApp->thread();
            // Bounded: a load on the main thread would otherwise wait forever for the test.
            (void)release.try_acquire_for(std::chrono::seconds(5));
            return cacheOf(note, u"from cache"_s);
        };
        AppState &state = harness.makeFor({ vault }, services);

        state.session().start();
        QTRY_COMPARE_WITH_TIMEOUT(
            titles(state.navigation().tasksByFile()), QStringList({ u"from disk"_s }), timeoutMs);
        release.release();

        QVERIFY(state.waitUntilIdleForTesting());
        QVERIFY(!onMainThread);
        QCOMPARE(titles(state.navigation().tasksByFile()), QStringList({ u"from disk"_s }));
        QVERIFY(!state.navigation().isLoading());
    }

    // The task cache is read while the window is still being built, before the session
    // starts; the indexing of that vault shows it then (at once when it is in already, else
    // as it comes) and does not read it again.
    void theCacheIsReadAheadOfTheStart_data()
    {
        QTest::addColumn<bool>("inBeforeTheStart");
        QTest::newRow("in before the start") << true;
        QTest::newRow("in after the start") << false;
    }

    void theCacheIsReadAheadOfTheStart()
    {
        QFETCH(bool, inBeforeTheStart);
        TempVault folder({ { u"a.md"_s, u"- [ ] from disk\n"_s } });
        AppHarness harness;
        const Vault vault = harness.vaultFor(folder);
        const QUrl note = QUrl::fromLocalFile(folder.path(u"a.md"_s));
        ScanGate gate;
        gate.install(harness);
        std::binary_semaphore release { 0 };
        std::atomic<int> loads = 0;
        AppServices services = harness.services();
        services.loadCache = [&](const Vault &) {
            ++loads;
            (void)release.try_acquire_for(std::chrono::seconds(5));
            return cacheOf(note, u"from cache"_s);
        };
        AppState &state = harness.makeFor({ vault }, services);

        state.session().loadAhead();
        QTRY_COMPARE_WITH_TIMEOUT(loads.load(), 1, timeoutMs);
        QVERIFY(!state.session().indexer());
        if (inBeforeTheStart) {
            release.release();
            QVERIFY(state.waitUntilIdleForTesting());
            // Kept for the indexing: the window is not yet painted, nor the vault opened.
            QVERIFY(state.navigation().tasksByFile().isEmpty());
        }

        state.session().start();
        QVERIFY(state.session().indexer());
        if (!inBeforeTheStart)
            release.release();
        QTRY_COMPARE_WITH_TIMEOUT(
            titles(state.navigation().tasksByFile()), QStringList({ u"from cache"_s }), timeoutMs);
        QCOMPARE(loads.load(), 1);
        QVERIFY(!state.navigation().isLoading());
        QCOMPARE(state.navigation().todayCount() + state.navigation().inboxCount(), 1);

        gate.open.release();
        QVERIFY(state.waitUntilIdleForTesting());
        QCOMPARE(titles(state.navigation().tasksByFile()), QStringList({ u"from disk"_s }));
        QCOMPARE(loads.load(), 1);
    }

    // The indexer of the vault the start will choose is made while the window is built, but
    // its scan neither runs before the window has painted nor beside the cache's reading: the
    // start takes it over, and starts it at once when there was no cache, else once the cache
    // is shown.
    void theIndexerMadeAheadIsTakenOver_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("inBeforeTheStart");
        QTest::newRow("no cache") << false << true;
        QTest::newRow("cache in before the start") << true << true;
        QTest::newRow("cache in after the start") << true << false;
    }

    void theIndexerMadeAheadIsTakenOver()
    {
        QFETCH(bool, cached);
        QFETCH(bool, inBeforeTheStart);
        TempVault folder({ { u"a.md"_s, u"- [ ] from disk\n"_s } });
        AppHarness harness;
        const Vault vault = harness.vaultFor(folder);
        const QUrl note = QUrl::fromLocalFile(folder.path(u"a.md"_s));
        QList<VaultIndexer *> made;
        std::atomic<int> scansRead = 0;
        std::counting_semaphore<4> scanGate { 0 };
        harness.onIndexerMade = [&](VaultIndexer &indexer) {
            made.append(&indexer);
            indexer.setScanFinishedHookForTesting([&] {
                ++scansRead;
                scanGate.acquire();
            });
        };
        std::binary_semaphore release { 0 };
        std::atomic<int> loads = 0;
        std::atomic<bool> loaded = false;
        AppServices services = harness.services();
        services.loadCache = [&](const Vault &) {
            ++loads;
            if (!cached) {
                loaded = true;
                return TasksByFile();
            }
            (void)release.try_acquire_for(std::chrono::seconds(5));
            loaded = true;
            return cacheOf(note, u"from cache"_s);
        };
        AppState &state = harness.makeFor({ vault }, services);
        int scansReadWhenCacheShown = -1;
        connect(&state.navigation(), &ListNavigation::tasksByFileChanged, this, [&] {
            if (scansReadWhenCacheShown < 0)
                scansReadWhenCacheShown = scansRead;
        });

        state.session().loadAhead();
        QCOMPARE(made.size(), 1);
        QVERIFY(!state.session().indexer());
        // Not started: no watcher, no scan while the window is being built.
        QVERIFY(!made.first()->watcher());
        if (inBeforeTheStart) {
            if (cached)
                release.release();
            QTRY_VERIFY_WITH_TIMEOUT(loaded.load(), timeoutMs);
            QVERIFY(state.waitUntilIdleForTesting());
            QVERIFY(!made.first()->watcher());
        }

        state.session().start();
        QCOMPARE(made.size(), 1);
        QCOMPARE(state.session().indexer(), made.first());
        // Without a cache the scan begins with the start; with one it waits for it.
        QCOMPARE(made.first()->watcher() != nullptr, !cached);
        if (cached) {
            if (!inBeforeTheStart)
                release.release();
            QTRY_COMPARE_WITH_TIMEOUT(titles(state.navigation().tasksByFile()),
                QStringList({ u"from cache"_s }), timeoutMs);
            QCOMPARE(scansReadWhenCacheShown, 0);
            QTRY_VERIFY_WITH_TIMEOUT(made.first()->watcher(), timeoutMs);
        }
        scanGate.release();
        QTRY_COMPARE_WITH_TIMEOUT(
            titles(state.navigation().tasksByFile()), QStringList({ u"from disk"_s }), timeoutMs);
        QVERIFY(state.waitUntilIdleForTesting());
        QCOMPARE(loads.load(), 1);
        QCOMPARE(made.size(), 1);
        QCOMPARE(scansRead.load(), 1);
    }

    // After a cached start the scan waits until the cached rows are on the screen: its threads
    // would slow laying them out and painting them. One that is stopped meanwhile never starts.
    // The identity records, which only the scan's reconcile needs, are read with it.
    void theScanAfterACachedStartWaitsForTheCachedRowsFrame_data()
    {
        QTest::addColumn<bool>("stoppedBeforeTheFrame");
        QTest::newRow("frame painted") << false;
        QTest::newRow("indexing stopped before the frame") << true;
    }

    void theScanAfterACachedStartWaitsForTheCachedRowsFrame()
    {
        QFETCH(bool, stoppedBeforeTheFrame);
        TempVault folder({ { u"a.md"_s, u"- [ ] from disk\n"_s } });
        AppHarness harness;
        const Vault vault = harness.vaultFor(folder);
        const QUrl note = QUrl::fromLocalFile(folder.path(u"a.md"_s));
        QList<VaultIndexer *> made;
        harness.onIndexerMade = [&](VaultIndexer &indexer) { made.append(&indexer); };
        AppServices services = harness.services();
        services.loadCache = [&](const Vault &) { return cacheOf(note, u"from cache"_s); };
        QList<std::function<void()>> frames;
        services.afterNextFrame = [&](std::function<void()> work) { frames.append(work); };
        AppState &state = harness.makeFor({ vault }, services);

        state.session().loadAhead();
        state.session().start();
        QTRY_COMPARE_WITH_TIMEOUT(
            titles(state.navigation().tasksByFile()), QStringList({ u"from cache"_s }), timeoutMs);
        QCOMPARE(frames.size(), 1);
        QVERIFY(state.waitUntilIdleForTesting());
        QCOMPARE(made.size(), 1);
        QVERIFY(!made.first()->watcher());
        // Queued behind the records' load, which holds the identity store's queue until then.
        std::atomic<bool> recordsRead = false;
        harness.identityStore.flushQueue().async([&recordsRead] { recordsRead = true; });
        QTest::qWait(50);
        QVERIFY(!recordsRead);
        if (stoppedBeforeTheFrame) {
            state.session().stopIndexing();
            frames.takeFirst()();
            QVERIFY(state.waitUntilIdleForTesting());
            QVERIFY(!state.session().indexer());
            QCOMPARE(titles(state.navigation().tasksByFile()), QStringList({ u"from cache"_s }));
            return;
        }
        frames.takeFirst()();
        QVERIFY(made.first()->watcher());
        QTRY_VERIFY_WITH_TIMEOUT(recordsRead, timeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(
            titles(state.navigation().tasksByFile()), QStringList({ u"from disk"_s }), timeoutMs);
        QCOMPARE(made.size(), 1);
    }

    // A note changed after the indexer was made ahead of the start is shown as it is on disk,
    // whether it changed before its scan read it or after.
    void aNoteChangedAroundTheScanTakenOverIsShownAsOnDisk_data()
    {
        QTest::addColumn<bool>("whileTheScanReads");
        QTest::newRow("before the start") << false;
        QTest::newRow("after the scan read it") << true;
    }

    void aNoteChangedAroundTheScanTakenOverIsShownAsOnDisk()
    {
        QFETCH(bool, whileTheScanReads);
        TempVault folder({ { u"a.md"_s, u"- [ ] as read ahead\n"_s } });
        AppHarness harness;
        std::binary_semaphore scanRead { 0 };
        std::binary_semaphore scanGoesOn { 0 };
        harness.onIndexerMade = [&](VaultIndexer &indexer) {
            indexer.setScanFinishedHookForTesting([&] {
                scanRead.release();
                (void)scanGoesOn.try_acquire_for(std::chrono::seconds(10));
            });
        };
        AppState &state = harness.makeFor({ harness.vaultFor(folder) });

        state.session().loadAhead();
        QVERIFY(state.waitUntilIdleForTesting());
        if (!whileTheScanReads)
            folder.write(u"a.md"_s, u"- [ ] changed on disk\n"_s);
        state.session().start();
        QVERIFY(scanRead.try_acquire_for(std::chrono::seconds(10)));
        if (whileTheScanReads)
            folder.write(u"a.md"_s, u"- [ ] changed on disk\n"_s);
        scanGoesOn.release();
        QTRY_COMPARE_WITH_TIMEOUT(titles(state.navigation().tasksByFile()),
            QStringList({ u"changed on disk"_s }), timeoutMs);
    }

    // The cache's lists come with the one about to be shown (Today) gathered on the worker that
    // read it: asked of the main thread, a long Today would be copied out of the digest there
    // again for every question a refresh asks.
    void theCachedListIsGatheredBeforeItIsShown()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] from disk\n"_s } });
        AppHarness harness;
        const QUrl note = QUrl::fromLocalFile(folder.path(u"a.md"_s));
        ScanGate gate;
        gate.install(harness);
        AppServices services = harness.services();
        services.loadCache = [&](const Vault &) {
            TaskItem overdue = cachedTask(note, u"overdue"_s);
            overdue.due = QDateTime(QDate(2001, 1, 1), QTime(9, 0));
            return TasksByFile { { note, { overdue } } };
        };
        AppState &state = harness.makeFor({ harness.vaultFor(folder) }, services);

        state.session().loadAhead();
        state.session().start();
        QTRY_COMPARE_WITH_TIMEOUT(
            titles(state.navigation().tasksByFile()), QStringList({ u"overdue"_s }), timeoutMs);
        QCOMPARE(state.navigation().activeListId(), ListNavigation::todayListId.toString());
        const ListNavigation::ShownTasks shown = state.navigation().shownTasks();
        const ListNavigation::ShownTasks again = state.navigation().shownTasks();
        QCOMPARE(shown.tasks.size(), 1);
        QCOMPARE(shown.overdue.size(), 1);
        QVERIFY(shown.tasks.isSharedWith(again.tasks));
        QVERIFY(shown.overdue.isSharedWith(again.overdue));

        gate.open.release();
        QVERIFY(state.waitUntilIdleForTesting());
        QCOMPARE(titles(state.navigation().tasksByFile()), QStringList({ u"from disk"_s }));
    }

    // A cache read ahead for the vault the start chose is never shown once another vault was
    // selected before it came in: that vault's own cache is read and shown.
    void aCacheReadAheadForAVaultLeftIsDropped()
    {
        TempVault first({ { u"a.md"_s, u"- [ ] first on disk\n"_s } });
        TempVault second({ { u"b.md"_s, u"- [ ] second on disk\n"_s } });
        AppHarness harness;
        const Vault firstVault = harness.vaultFor(first, u"First"_s);
        const Vault secondVault = harness.vaultFor(second, u"Second"_s);
        ScanGate gate;
        gate.install(harness);
        std::binary_semaphore releaseFirst { 0 };
        std::atomic<int> loads = 0;
        AppServices services = harness.services();
        services.loadCache = [&](const Vault &vault) {
            ++loads;
            if (vault == firstVault) {
                (void)releaseFirst.try_acquire_for(std::chrono::seconds(5));
                const QUrl note = QUrl::fromLocalFile(first.path(u"a.md"_s));
                return cacheOf(note, u"first cached"_s);
            }
            const QUrl note = QUrl::fromLocalFile(second.path(u"b.md"_s));
            return cacheOf(note, u"second cached"_s);
        };
        AppState &state = harness.makeFor({ firstVault, secondVault }, services);
        QStringList shown;
        connect(&state.navigation(), &ListNavigation::tasksByFileChanged, this,
            [&] { shown += titles(state.navigation().tasksByFile()); });

        state.session().loadAhead();
        state.session().start();
        QCOMPARE(state.session().selectedVault(), std::optional(firstVault));
        state.session().selectVault(secondVault);
        QTRY_COMPARE_WITH_TIMEOUT(titles(state.navigation().tasksByFile()),
            QStringList({ u"second cached"_s }), timeoutMs);
        releaseFirst.release();
        gate.open.release();
        gate.open.release();
        QVERIFY(state.waitUntilIdleForTesting());

        QCOMPARE(loads.load(), 2);
        QVERIFY(!shown.contains(u"first cached"_s));
        QCOMPARE(titles(state.navigation().tasksByFile()), QStringList({ u"second on disk"_s }));
    }

    // The lists of a vault's first tasks are gathered off the main thread, and so are the
    // tasks of the list they are first shown in (Today, no list being shown yet): the views
    // asking for them then find them shared, not gathered again on the main thread.
    void theFirstListShownIsSharedWhereItsListsAreGathered_data()
    {
        QTest::addColumn<bool>("fromTheCache");
        QTest::newRow("from the cache") << true;
        QTest::newRow("from a large vault's first scan") << false;
    }

    void theFirstListShownIsSharedWhereItsListsAreGathered()
    {
        QFETCH(bool, fromTheCache);
        // Outlives the harness, whose state waits for the scans the gate holds when it goes.
        ScanGate gate;
        TempVault folder;
        AppHarness harness;
        const Vault vault = harness.vaultFor(folder);
        // More notes than the main thread gathers lists for itself.
        TasksByFile tasks;
        for (int i = 0; i < 2500; ++i) {
            const QUrl url = QUrl::fromLocalFile(folder.path(u"n%1.md"_s.arg(i)));
            tasks.insert(url,
                TaskParser::parse(u"- [ ] late 📅 2024-05-01\n- [ ] due 📅 2024-05-03\n"_s, url,
                    ParserSettings(), harness.clock.context()));
        }
        gate.install(harness);
        // Released however the test ends, for every scan the state may still start.
        const auto release = qScopeGuard([&gate] { gate.open.release(8); });
        AppServices services = harness.services();
        services.loadCache = [&](const Vault &) { return fromTheCache ? tasks : TasksByFile(); };
        AppState &state = harness.makeFor({ vault }, services);
        ListNavigation &navigation = state.navigation();
        QVERIFY(!navigation.activeListId());

        if (fromTheCache)
            state.session().start();
        else
            state.session().applyIndexerUpdate(tasks, vault);
        QTRY_COMPARE_WITH_TIMEOUT(navigation.tasksByFile().size(), 2500, timeoutMs);

        QCOMPARE(navigation.activeListId(), ListNavigation::todayListId.toString());
        const ListNavigation::ShownTasks first = navigation.shownTasks();
        const ListNavigation::ShownTasks again = navigation.shownTasks();
        QCOMPARE(first.tasks.size(), 5000);
        QVERIFY(first.tasks.isSharedWith(again.tasks));
        QVERIFY(first.overdue.isSharedWith(again.overdue));
        QVERIFY(first.dueToday.isSharedWith(again.dueToday));
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::AppStateWarmStartTest)
#include "appstatewarmstarttest.moc"
