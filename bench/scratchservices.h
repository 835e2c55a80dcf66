/*
 * Builds the services as members of one struct, with their files under the scratch folder, and
 * hands them out as raw pointers in an AppServices. The struct keeps ownership, so it must outlive
 * that AppServices and whatever uses it. Members are built in the order they are declared and
 * destroyed in reverse, which is what keeps the references between them valid.
 */
#pragma once
// The services of the application over a scratch folder, for benchmarks that run a whole
// AppState: nothing touches the user's settings. Main thread.

#include <memory>

#include "app/appservices.h"
#include "app/notificationscheduler.h"
#include "app/ownnotetexts.h"
#include "identity/taskidentitystore.h"
#include "model/systemclock.h"
#include "platform/desktop/nullbadgesink.h"
#include "platform/files/foldergrants.h"
#include "platform/files/settingsstore.h"
#include "platform/threads/workqueues.h"
#include "vault/access/folderaccessmanager.h"
#include "vault/cache/taskcachesaveline.h"
#include "vault/discovery/demomodemanager.h"
#include "vault/discovery/vaultmanager.h"
#include "vault/indexing/knownnoteversions.h"
#include "vault/indexing/vaultindexer.h"
#include "vault/writing/notewritequeue.h"
#include "vault/writing/safefilewriter.h"

namespace Quorrel::Bench {

struct ScratchServices {
    // The order of this list has no effect. The services here take references to the clock, the
    // settings, the grants and each other, so those members must stay declared above their users.
    explicit ScratchServices(const QString &scratch)
        : defaults(scratch + QStringLiteral("/defaults.json"))
        , access(defaults, grants, { scratch + QStringLiteral("/obsidian.json") })
        , vaultManager(access, defaults, clock, scratch + QStringLiteral("/demo"),
              scratch + QStringLiteral("/trace.log"))
        , demoMode(defaults, clock, access, scratch + QStringLiteral("/DemoVault"))
        , identityStore(clock, identityOptions(scratch, workQueues))
    {
    }

    // Static because it runs while the struct is still being built: it can use only what it is
    // given. The queues it receives are already complete by then.
    static TaskIdentityStore::Options identityOptions(const QString &scratch, WorkQueues &queues)
    {
        TaskIdentityStore::Options options;
        options.directory = scratch + QStringLiteral("/identity");
        options.encodeHelpers = &queues.utility();
        return options;
    }

    // Pass the same folder as to the constructor, so that the indexers' trace goes to the file the
    // vault manager was given.
    AppServices services(const QString &scratch)
    {
        AppServices services;
        services.vaultManager = &vaultManager;
        services.accessManager = &access;
        services.demoMode = &demoMode;
        services.noteWriter = &noteFiles;
        services.noteWrites = &noteWrites;
        services.ownTexts = &ownTexts;
        services.identityStore = &identityStore;
        services.defaults = &defaults;
        services.clock = &clock;
        services.cacheSaves = &cacheSaves;
        services.notificationScheduler = &notifications;
        services.badge = &badge;
        services.workQueues = &workQueues;
        // The folder is copied into the closure, but the clock is reached through this, so neither
        // the closure nor an indexer it makes may outlive the struct.
        services.makeIndexer = [this, scratch, queues = &workQueues](
                                   const Vault &vault, const ParserSettings &settings) {
            VaultIndexer::Options options;
            options.traceFilePath = scratch + QStringLiteral("/trace.log");
            options.queues = queues;
            return std::make_unique<VaultIndexer>(vault, settings, clock, options);
        };
        // Gives an empty map for every vault, so no run starts from tasks cached by an earlier
        // one.
        services.loadCache = [](const Vault &) { return TasksByFile(); };
        return services;
    }

    // First, so that it is destroyed last: several members below are given a reference to it.
    SystemClock clock;
    // Before every service whose work runs on its pools.
    WorkQueues workQueues;
    TaskCacheSaveLine cacheSaves;
    KnownNoteVersions noteVersions;
    // Takes the note versions by reference, so it has to follow them.
    SafeFileWriter noteFiles { noteVersions };
    OwnNoteTexts ownTexts;
    NoteWriteQueue noteWrites;
    SettingsStore defaults;
    FolderGrants grants;
    FolderAccessManager access;
    VaultManager vaultManager;
    DemoModeManager demoMode;
    TaskIdentityStore identityStore;
    NotificationScheduler notifications { clock };
    NullBadgeSink badge;
};

} // namespace Quorrel::Bench
