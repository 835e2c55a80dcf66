// The actions over the real application state: the vault and notes they read, the first-scan
// flag the state keeps, and its notification.
#include "app/appstate.h"
#include "app/intentcontext.h"
#include "app/vaultsession.h"
#include "intents/entities/listentityquery.h"
#include "intents/environment/appstateintentbridge.h"
#include "intents/environment/intentenvironment.h"
#include "offmainthread.h"
#include "testlib/appharness.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::AppHarness;
using Quorrel::Test::offMainThread;
using Quorrel::Test::TempVault;

namespace Quorrel {

class AppStateIntentBridgeTest : public QObject {
    Q_OBJECT

private:
    Log::Capture m_quiet;

private Q_SLOTS:
    void readsTheSelectedVaultAndItsNotes()
    {
        TempVault folder({ { u"Projects/Plan.md"_s, u"- [ ] one\n" }, { u"b.md"_s, u"text\n" } });
        AppHarness harness;
        const Vault vault = harness.vaultFor(folder);
        AppState &state = harness.startWith({ vault });
        int activations = 0;
        AppStateIntentBridge bridge(state, [&] { ++activations; });

        QCOMPARE(bridge.selectedVault(), std::optional(vault));
        QCOMPARE(bridge.taskFileURLs().size(), 1);
        QCOMPARE(bridge.taskFileURLs().first().fileName(), u"Plan.md"_s);
        bridge.activateApp();
        QCOMPARE(activations, 1);

        // The state's reconcile pass has set the flag, so lists come without waiting.
        QVERIFY(bridge.isInitialScanComplete());
        IntentEnvironment environment(bridge, harness.access, harness.clock, harness.noteFiles,
            harness.noteWrites,
            [](std::chrono::milliseconds) { QFAIL("the wait paused although the scan was done"); });
        ListEntityQuery query(environment);
        QStringList ids;
        for (const ListEntity &list : offMainThread([&] { return query.allEntities(); }))
            ids.append(list.id);
        QCOMPARE(ids, (QStringList { u"2024-05-03.md"_s, u"Inbox.md"_s, u"Projects/Plan.md"_s }));
        state.waitUntilIdleForTesting();
    }

    void dailyNotesAreWhereTheApplicationFindsThem()
    {
        TempVault folder({ { u"Daily/2024-05-03.md"_s, u"- [ ] today\n" } });
        AppHarness harness;
        const Vault vault = harness.vaultFor(folder);
        AppState &state = harness.startWith({ vault });
        DailyNoteResolver::setOverride(vault, u"Daily"_s, u"YYYY-MM-DD"_s, harness.defaults);
        AppStateIntentBridge bridge(state, {});

        const DailyNoteResolver::Source source = bridge.dailyNoteSource(vault);
        QCOMPARE(source.origin, DailyNoteResolver::Source::Origin::AppOverride);
        QCOMPARE(source.folder, u"Daily"_s);
        QCOMPARE(source, state.session().dailyNoteSource(vault));

        IntentEnvironment environment(bridge, harness.access, harness.clock, harness.noteFiles,
            harness.noteWrites, [](std::chrono::milliseconds) {});
        ListEntityQuery query(environment);
        QStringList ids;
        for (const ListEntity &list : offMainThread([&] { return query.allEntities(); }))
            ids.append(list.id);
        QCOMPARE(ids, (QStringList { u"Daily/2024-05-03.md"_s, u"Inbox.md"_s }));
        state.waitUntilIdleForTesting();
    }

    void theNotificationSetsTheFlag()
    {
        TempVault folder;
        AppHarness harness;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        AppStateIntentBridge bridge(state, {});
        IntentEnvironment environment(bridge, harness.access, harness.clock, harness.noteFiles,
            harness.noteWrites, [](std::chrono::milliseconds) {});
        environment.installScanObserver();

        IntentContext &scan = state.session().initialScan();
        scan.setInitialScanComplete(false);
        QVERIFY(!bridge.isInitialScanComplete());
        scan.postInitialScanDidComplete();
        QVERIFY(bridge.isInitialScanComplete());
        state.waitUntilIdleForTesting();
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::AppStateIntentBridgeTest)
#include "appstateintentbridgetest.moc"
