#include <thread>

#include <sys/resource.h>

#include "identitystoreharness.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;
using namespace Quorrel::Test::IdentityStore;

class TaskIdentityStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void activatingTheActiveVaultDoesNothing();
    void activatingAnotherVaultSavesThePreviousOneFirst();
    void activationReturnsBeforeTheRecordsAreRead();
    void heldLoadWaitsUntilSomethingNeedsTheRecords_data();
    void heldLoadWaitsUntilSomethingNeedsTheRecords();
    void storeFileNameAndFolder();
    void noFolderMeansNothingIsLoadedOrSaved();
    void burstOfChangesIsSavedOnceAfterTwoSeconds();
    void delayedSaveRunsOnTheFlushQueue();
    void failedSaveIsRetriedByTheNextFlush();
    void failedWriteLeavesNoTemporaryFileAndIsRetried();
    void unwritableFolderIsLoggedOnceWithTheWritesReason();
    void flushWritesOnlyPendingChanges();
    void deactivateSavesAndForgets();
    void failedSaveOfAnInactiveVaultKeepsItsIds_data();
    void failedSaveOfAnInactiveVaultKeepsItsIds();
    void delayedSaveAfterTheStoreIsGoneDoesNothing();
};

void TaskIdentityStoreTest::activatingTheActiveVaultDoesNothing()
{
    Harness h;
    h.writeStore(u"v1"_s, snapshotBytes({ record(u"a"_s, u"A.md"_s, 0) }));
    h.store->activate(h.vault(u"v1"_s, u"first"_s));
    h.store->scheduleFlush();
    const auto before = h.state();

    // The file changes and the vault's folder moves: neither is looked at again.
    h.writeStore(u"v1"_s, snapshotBytes({ record(u"b"_s, u"B.md"_s, 0) }));
    Log::Capture log;
    h.store->activate(h.vault(u"v1"_s, u"moved"_s));

    const auto after = h.state();
    QCOMPARE(after.records, before.records);
    QCOMPARE(after.activeVaultRoot, before.activeVaultRoot);
    QCOMPARE(after.activeVaultRoot, QUrl::fromLocalFile(h.folder.path(u"first"_s)));
    QVERIFY(after.isDirty);
    QVERIFY(after.flushScheduled);
    QCOMPARE(h.scheduler.pendingCount(), 1);
    QVERIFY(log.lines().isEmpty());
    QCOMPARE(h.writes.load(), 0);
}

void TaskIdentityStoreTest::activatingAnotherVaultSavesThePreviousOneFirst()
{
    Harness h;
    h.writeStore(u"v1"_s, snapshotBytes({ record(u"a"_s, u"A.md"_s, 0) }));
    h.writeStore(
        u"v2"_s, snapshotBytes({ record(u"b"_s, u"B.md"_s, 0), record(u"c"_s, u"C.md"_s, 0) }));
    h.store->activate(h.vault(u"v1"_s));
    h.store->scheduleFlush();
    h.clock.advance(500);

    h.store->activate(h.vault(u"v2"_s));
    // The switch returns at once; the save and then the load follow on the flush queue.
    (void)h.store->lock();

    QCOMPARE(h.writes.load(), 1);
    QVERIFY(h.readStore(u"v1"_s).contains("\"savedAt\":\"2025-01-31T08:00:00Z\""));
    const auto state = h.state();
    QCOMPARE(state.activeVaultID.value_or(QString()), u"v2"_s);
    QCOMPARE(state.records.size(), 2);
    QVERIFY(!state.isDirty);

    // The delayed save arranged for the first vault finds nothing to write.
    h.clock.advance(2000);
    QCOMPARE(h.scheduler.runDue(), 1);
    QCOMPARE(h.writes.load(), 1);
}

void TaskIdentityStoreTest::activationReturnsBeforeTheRecordsAreRead()
{
    Harness h;
    Record known = record(u"a"_s, u"A.md"_s, 0);
    known.verificationDigest
        = TaskIdentityStore::digest(TaskIdentityStore::verificationText(u"call mom"_s));
    h.writeStore(u"v1"_s, snapshotBytes({ known }));
    const Vault vault = h.vault(u"v1"_s);
    TaskItem task;
    task.sourceFile = QUrl::fromLocalFile(vault.folderPath() + u"/A.md"_s);
    task.rawText = u"call mom"_s;

    // The flush queue is kept busy, so the load cannot have run when activate returns.
    std::binary_semaphore release(0);
    h.store->flushQueue().async([&release] {
        // Bounded, so a blocking activate fails the test instead of hanging it.
        (void)release.try_acquire_for(std::chrono::seconds(30));
    });
    const QDeadlineTimer bound(std::chrono::seconds(20));
    h.store->activate(vault);
    QVERIFY(!bound.hasExpired());
    // The main thread's lookups answer at once meanwhile.
    QCOMPARE(h.store->identity(task), std::nullopt);
    QVERIFY(!bound.hasExpired());

    release.release();
    QCOMPARE(h.state().records.size(), 1);
    QCOMPARE(h.store->identity(task), std::optional<QString>(u"a"_s));
}

void TaskIdentityStoreTest::heldLoadWaitsUntilSomethingNeedsTheRecords_data()
{
    QTest::addColumn<QString>("releasedBy");
    // Whether the vault's records are in afterwards.
    QTest::addColumn<bool>("loaded");
    QTest::newRow("its release") << u"releaseLoad"_s << true;
    QTest::newRow("a lock on a worker") << u"lock"_s << true;
    QTest::newRow("a flush") << u"flushNow"_s << true;
    QTest::newRow("another activation") << u"activate"_s << true;
    QTest::newRow("the deactivation") << u"deactivate"_s << false;
    QTest::newRow("the store's end") << u"destroy"_s << false;
}

void TaskIdentityStoreTest::heldLoadWaitsUntilSomethingNeedsTheRecords()
{
    QFETCH(QString, releasedBy);
    QFETCH(bool, loaded);
    Harness h;
    h.writeStore(u"v1"_s, snapshotBytes({ record(u"a"_s, u"A.md"_s, 0) }));
    h.writeStore(u"v2"_s, snapshotBytes({ record(u"b"_s, u"B.md"_s, 0) }));
    h.store->activate(h.vault(u"v1"_s), TaskIdentityStore::Load::held);
    std::atomic<bool> queueRan = false;
    h.store->flushQueue().async([&queueRan] { queueRan = true; });
    // The load holds the queue, and the work queued after it, until it is let go.
    QTest::qWait(100);
    QVERIFY(!queueRan);

    const auto recordsNow = [&h] {
        std::optional<TaskIdentityStore::State> state;
        std::thread worker([&h, &state] { state = h.store->lock().state(); });
        worker.join();
        return state->records;
    };
    if (releasedBy == u"releaseLoad"_s) {
        h.store->releaseLoad();
    } else if (releasedBy == u"lock"_s) {
        QCOMPARE(recordsNow().size(), 1);
    } else if (releasedBy == u"flushNow"_s) {
        h.store->flushNow();
    } else if (releasedBy == u"activate"_s) {
        h.store->activate(h.vault(u"v2"_s));
    } else if (releasedBy == u"deactivate"_s) {
        h.store->deactivate();
    } else {
        h.store.reset();
        return;
    }
    QTRY_VERIFY(queueRan);
    const IdentityRecordTable records = recordsNow();
    QCOMPARE(records.size(), loaded ? 1 : 0);
    if (loaded)
        QCOMPARE(records.ids(), QStringList { releasedBy == u"activate"_s ? u"b"_s : u"a"_s });
}

void TaskIdentityStoreTest::storeFileNameAndFolder()
{
    // Without a folder of its own the store uses the program's "Identity" folder; a "/" in the
    // vault id becomes "_", so ids differing only there share a file.
    Test::FakeClock clock;
    TaskIdentityStore store(clock);
    QCOMPARE(store.storePath(u"a/b"_s), AppPaths::identityDirectory() + u"/a_b.identity.json"_s);
    QCOMPARE(store.storePath(u"a_b"_s), store.storePath(u"a/b"_s));
    QVERIFY(AppPaths::identityDirectory().endsWith(u"/com.pellwick.quorrel/Identity"_s));
    QCOMPARE(store.launchID().size(), 36);
    QCOMPARE(store.launchID(), store.launchID().toUpper());
}

void TaskIdentityStoreTest::noFolderMeansNothingIsLoadedOrSaved()
{
    Test::FakeClock clock;
    std::atomic<int> writes = 0;
    TaskIdentityStore::Options options;
    options.directory = QString();
    options.writeFile = [&writes](const QString &, const QByteArray &, FileError *) {
        ++writes;
        return true;
    };
    TaskIdentityStore store(clock, std::move(options));
    Test::TempVault folder { {}, Test::TempVault::Marker::None };

    QVERIFY(!store.storePath(u"v1"_s));
    store.activate(Vault { u"v1"_s, u"v1"_s, QUrl::fromLocalFile(folder.root()) });
    store.scheduleFlush();
    store.flushNow();
    QCOMPARE(writes.load(), 0);
    QVERIFY(!store.lock().state().isDirty);
}

void TaskIdentityStoreTest::burstOfChangesIsSavedOnceAfterTwoSeconds()
{
    Harness h;
    h.store->activate(h.vault(u"v1"_s));
    const QDateTime start = h.clock.now();

    for (int i = 0; i < 10; ++i) {
        h.store->scheduleFlush();
        h.clock.advance(100);
    }
    QCOMPARE(h.scheduler.pendingCount(), 1);
    QCOMPARE(h.scheduler.nextDue().value_or(QDateTime()), start.addMSecs(2000));

    h.clock.setNow(start.addMSecs(1999));
    QCOMPARE(h.scheduler.runDue(), 0);
    QCOMPARE(h.writes.load(), 0);

    h.clock.setNow(start.addMSecs(2000));
    QCOMPARE(h.scheduler.runDue(), 1);
    QCOMPARE(h.writes.load(), 1);
    QCOMPARE(h.writesOffTheQueue.load(), 0);
    QVERIFY(!h.state().isDirty);
    QVERIFY(!h.state().flushScheduled);

    // A change after the save arranges a new one, again 2 s after it.
    h.clock.advance(300);
    h.store->scheduleFlush();
    QCOMPARE(h.scheduler.nextDue().value_or(QDateTime()), start.addMSecs(2300 + 2000));
    h.clock.advance(2000);
    QCOMPARE(h.scheduler.runDue(), 1);
    QCOMPARE(h.writes.load(), 2);
}

void TaskIdentityStoreTest::delayedSaveRunsOnTheFlushQueue()
{
    Harness h(Harness::Delays::FlushQueue);
    h.store->activate(h.vault(u"v1"_s));
    for (int i = 0; i < 10; ++i)
        h.store->scheduleFlush();

    QCOMPARE(h.store->flushQueue().label(), u"com.pellwick.quorrel.identity.flush"_s);
    // A large vault's load and saves give way to the cache's rows and the scan.
    QVERIFY(h.store->flushQueue().sync([] { return getpriority(PRIO_PROCESS, 0); })
        > getpriority(PRIO_PROCESS, 0));
    QCOMPARE(h.store->flushQueue().pendingDelayedCount(), 1);
    QCOMPARE(h.writes.load(), 0);
    h.store->flushQueue().flushDelayed();
    QCOMPARE(h.writes.load(), 1);
    QCOMPARE(h.writesOffTheQueue.load(), 0);
    QVERIFY(h.storeFileExists(u"v1"_s));
}

void TaskIdentityStoreTest::failedSaveIsRetriedByTheNextFlush()
{
    Harness h;
    h.store->activate(h.vault(u"v1"_s));
    (void)h.store->lock();
    h.failuresLeft = 1;
    Log::Capture log;

    h.store->scheduleFlush();
    h.clock.advance(2000);
    h.scheduler.runDue();
    QCOMPARE(h.writes.load(), 1);
    QVERIFY(!h.storeFileExists(u"v1"_s));
    QCOMPARE(log.texts(component),
        QStringList { u"Failed to persist identity store: "_s
            + FileError::fromErrno(EIO, QString()).description() + u" (in "_s + h.identityFolder()
            + u")"_s });
    QVERIFY(h.state().isDirty);

    // No further change is needed: the save at quit writes what the failed one could not.
    h.store->flushNow();
    QCOMPARE(h.writes.load(), 2);
    QVERIFY(h.storeFileExists(u"v1"_s));
    QCOMPARE(h.writesOffTheQueue.load(), 0);
    h.store->flushNow();
    QCOMPARE(h.writes.load(), 2);
}

// Ids that change at every start need a reason the user can act on, said once: the write's own
// failure and the folder. A file where the folder should be stands in for a folder of another
// owner, which does not stop root.
void TaskIdentityStoreTest::unwritableFolderIsLoggedOnceWithTheWritesReason()
{
    Harness h;
    h.folder.write(u"Identity"_s, QByteArray());
    h.store->activate(h.vault(u"v1"_s));
    (void)h.store->lock();
    Log::Capture log;

    for (int i = 0; i < 2; ++i) {
        h.store->scheduleFlush();
        h.store->flushNow();
    }

    QCOMPARE(h.writes.load(), 2);
    QCOMPARE(log.texts(component),
        QStringList { u"Failed to persist identity store: "_s
            + FileError::fromErrno(ENOTDIR, QString()).description() + u" (in "_s
            + h.identityFolder() + u")"_s });
}

void TaskIdentityStoreTest::failedWriteLeavesNoTemporaryFileAndIsRetried()
{
    Harness h;
    h.writeStore(u"v1"_s, snapshotBytes({ record(u"a"_s, u"A.md"_s, 0) }));
    h.store->activate(h.vault(u"v1"_s));
    (void)h.store->lock();
    // Something that cannot be replaced by a file now stands where the store file was.
    h.folder.remove(u"Identity/v1.identity.json"_s);
    h.folder.makeFolder(u"Identity/v1.identity.json/blocker"_s);
    Log::Capture log;

    h.store->scheduleFlush();
    h.store->flushNow();

    QCOMPARE(log.texts(component).size(), 1);
    QVERIFY(log.texts(component).first().startsWith(u"Failed to persist identity store: "_s));
    const QString temporaryPrefix = AtomicWriter::temporaryFilePrefix(u"v1.identity.json"_s);
    for (const QString &name : h.identityEntries())
        QVERIFY2(!name.startsWith(temporaryPrefix), qPrintable(name));

    QVERIFY(QDir(h.storeFile(u"v1"_s)).removeRecursively());
    h.store->flushNow();
    QCOMPARE(
        savedOrder(h.readStore(u"v1"_s)), (QList<std::pair<QString, int>> { { u"A.md"_s, 0 } }));
}

void TaskIdentityStoreTest::flushWritesOnlyPendingChanges()
{
    Harness h;
    Log::Capture log;
    h.store->flushNow();
    h.store->deactivate();
    QVERIFY(log.lines().isEmpty());

    h.writeStore(u"v1"_s, snapshotBytes({ record(u"a"_s, u"A.md"_s, 0) }));
    h.store->activate(h.vault(u"v1"_s));
    h.store->flushNow();
    QCOMPARE(h.writes.load(), 0);
}

void TaskIdentityStoreTest::deactivateSavesAndForgets()
{
    Harness h;
    h.writeStore(u"v1"_s, snapshotBytes({ record(u"a"_s, u"A.md"_s, 0) }));
    h.store->activate(h.vault(u"v1"_s));
    h.store->scheduleFlush();

    h.store->deactivate();

    QCOMPARE(h.writes.load(), 1);
    QCOMPARE(h.writesOffTheQueue.load(), 0);
    const auto state = h.state();
    QVERIFY(!state.activeVaultID);
    QVERIFY(!state.activeVaultRoot);
    QVERIFY(state.records.isEmpty());
    QVERIFY(state.records.notes().isEmpty());
    QVERIFY(!state.isDirty);

    h.clock.advance(2000);
    QCOMPARE(h.scheduler.runDue(), 1);
    QCOMPARE(h.writes.load(), 1);
}

void TaskIdentityStoreTest::failedSaveOfAnInactiveVaultKeepsItsIds_data()
{
    QTest::addColumn<bool>("switchVaults");
    QTest::newRow("deactivated") << false;
    QTest::newRow("another vault activated") << true;
}

void TaskIdentityStoreTest::failedSaveOfAnInactiveVaultKeepsItsIds()
{
    QFETCH(bool, switchVaults);
    Harness h;
    const Vault vault = h.vault(u"v1"_s);
    h.store->activate(vault);
    TaskItem task;
    task.text = task.rawText = u"water the plants"_s;
    task.sourceFile = QUrl::fromLocalFile(vault.path.toLocalFile() + u"/A.md"_s);
    const QString id = h.store->reconcile(task.sourceFile, ParseOutcome::parsed({ task })).value(0);
    QVERIFY(!id.isEmpty());
    h.failuresLeft = 1;

    if (switchVaults)
        h.store->activate(h.vault(u"v2"_s));
    else
        h.store->deactivate();
    (void)h.store->lock();
    QCOMPARE(h.writes.load(), 1);
    QVERIFY(!h.storeFileExists(u"v1"_s));

    // Back again, the task keeps its id, and the save that failed is made.
    h.store->activate(vault);
    (void)h.store->lock();
    QCOMPARE(h.store->identity(task), std::optional<QString>(id));
    QCOMPARE(h.store->reconcile(task.sourceFile, ParseOutcome::parsed({ task })).value(0), id);
    h.store->flushNow();
    QVERIFY(h.storeFileExists(u"v1"_s));
    QVERIFY(h.readStore(u"v1"_s).contains(id.toUtf8()));
}

void TaskIdentityStoreTest::delayedSaveAfterTheStoreIsGoneDoesNothing()
{
    Harness h;
    h.store->activate(h.vault(u"v1"_s));
    h.store->scheduleFlush();
    h.store.reset();

    h.clock.advance(2000);
    QCOMPARE(h.scheduler.runDue(), 1);
    QCOMPARE(h.writes.load(), 0);
}

QRL_TEST_MAIN(TaskIdentityStoreTest)
#include "taskidentitystoretest.moc"
