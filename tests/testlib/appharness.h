#pragma once
// An AppState over fakes and temporary folders, for tests of the application layer and of the
// views over it: the vaults offered and the grants answered come from a script, the clock is
// fake, the badge, search index, intent donations and reminders are recorded, and every store
// (settings, grants, identities) lives in a temporary folder removed with the harness. Main thread.
// Header-only: a test that includes it links qrl_app.

#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include "app/appstate.h"
#include "app/notificationscheduler.h"
#include "app/ownnotetexts.h"
#include "app/vaultsession.h"
#include "identity/taskidentitystore.h"
#include "platform/files/foldergrants.h"
#include "platform/files/settingsstore.h"
#include "platform/threads/workqueues.h"
#include "testlib/fakeclock.h"
#include "testlib/fakenotificationcenter.h"
#include "testlib/fakescheduler.h"
#include "testlib/recordingbadgesink.h"
#include "testlib/recordingdesktopsearchindex.h"
#include "testlib/recordingintentdonor.h"
#include "testlib/tempvault.h"
#include "vault/access/folderaccessmanager.h"
#include "vault/cache/taskcachesaveline.h"
#include "vault/discovery/demomodemanager.h"
#include "vault/discovery/vaultmanager.h"
#include "vault/indexing/knownnoteversions.h"
#include "vault/indexing/vaultindexer.h"
#include "vault/writing/notewritequeue.h"
#include "vault/writing/safefilewriter.h"

namespace Quorrel::Test {

// Vault discovery answered from the test's lists; everything else is the real manager's.
class ScriptedVaultManager final : public VaultManager {
public:
    using VaultManager::VaultManager;

    QList<Vault> vaults;
    QList<VaultPermissionEntry> needingPermission;
    // Each grant prompt takes the next answer; none left answers "not granted".
    QList<bool> grantAnswers;
    QList<VaultPermissionEntry> grantRequests;
    int getVaultsCalls = 0;
    int dailyNotesConfigReads = 0;

    QList<Vault> getVaults() override
    {
        ++getVaultsCalls;
        return vaults;
    }
    QList<VaultPermissionEntry> getVaultsNeedingPermission() override { return needingPermission; }
    std::optional<DailyNotesConfig> readObsidianDailyNotesConfig(const Vault &vault) override
    {
        ++dailyNotesConfigReads;
        return VaultManager::readObsidianDailyNotesConfig(vault);
    }
    bool grantAccess(const VaultPermissionEntry &entry) override
    {
        grantRequests.append(entry);
        return !grantAnswers.isEmpty() && grantAnswers.takeFirst();
    }
};

class AppHarness final {
public:
    AppHarness() { QDir().mkpath(dir.filePath(QStringLiteral("config"))); }
    AppHarness(const AppHarness &) = delete;
    AppHarness &operator=(const AppHarness &) = delete;
    ~AppHarness()
    {
        // The state first: it stops indexing while the services still exist.
        state.reset();
    }

    // A vault over a temporary folder, with a grant stored so that its access opens. The id is
    // unique, so that task caches of earlier tests are never found.
    Vault vaultFor(const TempVault &folder, const QString &name = QStringLiteral("Vault"))
    {
        Vault vault;
        vault.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        vault.name = name;
        vault.path = QUrl::fromLocalFile(folder.root());
        access.saveVaultBookmark(vault.path, vault.id);
        return vault;
    }

    // Makes obsidian.json readable, so that no configuration permission is needed.
    void provideObsidianConfig()
    {
        QFile file(configPath());
        if (file.open(QIODevice::WriteOnly))
            file.write("{\"vaults\":{}}");
    }
    QString configPath() const { return dir.filePath(QStringLiteral("config/obsidian.json")); }

    AppServices services()
    {
        AppServices services;
        services.vaultManager = &vaultManager;
        services.accessManager = &access;
        services.demoMode = &demoMode;
        services.makeIndexer = [this](const Vault &vault, const ParserSettings &settings) {
            VaultIndexer::Options options;
            options.traceFilePath = dir.filePath(QStringLiteral("trace.log"));
            options.watchLatency = std::chrono::milliseconds(50);
            options.queues = &workQueues;
            auto indexer = std::make_unique<VaultIndexer>(vault, settings, clock, options);
            if (onIndexerMade)
                onIndexerMade(*indexer);
            return indexer;
        };
        services.noteWriter = &noteFiles;
        services.noteWrites = &noteWrites;
        services.ownTexts = &ownTexts;
        services.identityStore = &identityStore;
        services.defaults = &defaults;
        services.clock = &clock;
        services.cacheSaves = &cacheSaves;
        services.notificationScheduler = &notifications;
        services.badge = &badge;
        services.desktopSearch = &desktopSearch;
        services.intentDonor = &donor;
        services.startDelayed = scheduler.function();
        services.workQueues = &workQueues;
        return services;
    }

    // The state over services(), not started.
    AppState &make()
    {
        state = std::make_unique<AppState>(services());
        return *state;
    }
    // The state over `services` (services() with some replaced), for these vaults, with no
    // configuration permission needed; not started.
    AppState &makeFor(const QList<Vault> &vaults, const AppServices &services)
    {
        vaultManager.vaults = vaults;
        provideObsidianConfig();
        state = std::make_unique<AppState>(services);
        return *state;
    }
    AppState &makeFor(const QList<Vault> &vaults) { return makeFor(vaults, services()); }
    // makeFor(), start(), then waits for the first publication to be applied and reconciled.
    AppState &startWith(const QList<Vault> &vaults)
    {
        makeFor(vaults);
        state->session().start();
        state->waitUntilIdleForTesting();
        return *state;
    }

    QTemporaryDir dir;
    FakeClock clock;
    // Goes after the services below it, waiting for the work still on its pools.
    WorkQueues workQueues;
    // Outlives the state, whose last cache save it waits for.
    TaskCacheSaveLine cacheSaves;
    // Runs the state's delayed work (the toast's clearing) when the test moves the clock.
    FakeScheduler scheduler { clock };
    SettingsStore defaults { dir.filePath(QStringLiteral("defaults.json")) };
    FolderGrants grants;
    FolderAccessManager access { defaults, grants, { configPath() } };
    ScriptedVaultManager vaultManager { access, defaults, clock,
        dir.filePath(QStringLiteral("demo")), dir.filePath(QStringLiteral("trace.log")) };
    DemoModeManager demoMode { defaults, clock, access, dir.filePath(QStringLiteral("DemoVault")) };
    KnownNoteVersions noteVersions;
    SafeFileWriter noteFiles { noteVersions };
    TaskIdentityStore identityStore { clock, identityOptions() };
    FakeNotificationCenter notificationCenter;
    NotificationScheduler notifications { notificationCenter, clock,
        QLocale(QLocale::English, QLocale::UnitedStates) };
    RecordingBadgeSink badge;
    RecordingDesktopSearchIndex desktopSearch;
    RecordingIntentDonor donor;
    // Runs on each indexer as it is made, before it starts (hooks, readable checks).
    std::function<void(VaultIndexer &)> onIndexerMade;
    OwnNoteTexts ownTexts;
    // After the services its writes use, so that it runs what is queued before they go.
    NoteWriteQueue noteWrites;
    std::unique_ptr<AppState> state;

private:
    TaskIdentityStore::Options identityOptions()
    {
        TaskIdentityStore::Options options;
        options.directory = dir.filePath(QStringLiteral("identity"));
        return options;
    }
};

} // namespace Quorrel::Test
