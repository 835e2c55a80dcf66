// The first publication of an indexing, which the first rows wait for: the work it starts
// besides its lists (the identity reconcile of every note) waits until the lists are gathered,
// and still runs and reports afterwards; later publications do not wait.
#include <chrono>
#include <semaphore>

#include <QScopeGuard>
#include <QSignalSpy>

#include "app/appstate.h"
#include "app/intentcontext.h"
#include "app/listnavigation.h"
#include "app/vaultsession.h"
#include "platform/threads/serialqueue.h"
#include "testlib/appharness.h"
#include "testlib/testmain.h"
#include "vault/indexing/vaultindexer.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::AppHarness;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

constexpr int timeoutMs = 20000;
// How long a pass that should be held is given to run anyway.
constexpr std::chrono::milliseconds heldFor { 300 };

} // namespace

class FirstPublicationTest : public QObject {
    Q_OBJECT

private:
    Log::Capture m_quiet;

private Q_SLOTS:
    void reconcileWaitsForTheFirstListsAndLaterPassesDoNot()
    {
        TempVault folder(
            { { u"a.md"_s, u"- [ ] one 📅 2024-05-01\n"_s }, { u"b.md"_s, u"- [ ] two\n"_s } });
        // Outlive the harness, whose queues may still hold work waiting for them.
        std::binary_semaphore scanHeld { 0 };
        std::counting_semaphore<16> listsHeld { 0 };
        std::counting_semaphore<16> passed { 0 };
        AppHarness harness;
        // A failure leaves no queue waiting when the harness goes.
        const auto releaseLists = qScopeGuard([&listsHeld] { listsHeld.release(2); });
        harness.onIndexerMade = [&scanHeld](VaultIndexer &indexer) {
            indexer.setScanFinishedHookForTesting([&scanHeld] { scanHeld.acquire(); });
        };
        AppState &state = harness.makeFor({ harness.vaultFor(folder) });
        QSignalSpy completed(
            &state.session().initialScan(), &IntentContext::initialScanDidComplete);
        state.session().start();

        // The lists are still being gathered when the scan publishes.
        state.navigation().runOnListQueueForTesting([&listsHeld] { listsHeld.acquire(); });
        scanHeld.release();
        QTRY_COMPARE_WITH_TIMEOUT(state.navigation().tasksByFile().size(), 2, timeoutMs);

        state.session().identityReconcileQueue().async([&passed] { passed.release(); });
        QVERIFY(!passed.try_acquire_for(heldFor));
        QVERIFY(!state.session().initialScan().isInitialScanComplete());

        listsHeld.release();
        QVERIFY(passed.try_acquire_for(std::chrono::milliseconds(timeoutMs)));
        QVERIFY(state.session().initialScan().isInitialScanComplete());
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, timeoutMs);

        // A later publication's pass goes ahead of lists still being gathered.
        QVERIFY(state.waitUntilIdleForTesting());
        state.navigation().runOnListQueueForTesting([&listsHeld] { listsHeld.acquire(); });
        folder.write(u"b.md"_s, u"- [ ] two\n- [ ] three\n"_s);
        state.session().indexer()->reparse({ QUrl::fromLocalFile(folder.path(u"b.md"_s)) });
        QTRY_COMPARE_WITH_TIMEOUT(state.navigation()
                                      .tasksByFile()
                                      .value(QUrl::fromLocalFile(folder.path(u"b.md"_s)))
                                      .size(),
            2, timeoutMs);
        state.session().identityReconcileQueue().async([&passed] { passed.release(); });
        QVERIFY(passed.try_acquire_for(std::chrono::milliseconds(timeoutMs)));
        listsHeld.release();
        QVERIFY(state.waitUntilIdleForTesting());
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::FirstPublicationTest)
#include "firstpublicationtest.moc"
