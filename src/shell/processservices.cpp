/*
 * Builds the process's long-lived services once and lends them out by reference or plain pointer.
 * Constructors are given references to services made before them, so the member order in the class
 * decides what may depend on what. Services made with a bare `new` are left alive at exit, while
 * those in unique_ptrs go in reverse order. appServices() gathers pointers for the application
 * state and copies no service.
 */
#include "shell/processservices.h"

#include "app/notificationscheduler.h"
#include "app/ownnotetexts.h"
#include "identity/taskidentitystore.h"
#include "intents/entities/taskdesktopsearchindex.h"
#include "model/systemclock.h"
#include "platform/desktop/badgesink.h"
#include "platform/desktopsearch/fileentityindex.h"
#include "platform/files/apppaths.h"
#include "platform/files/foldergrants.h"
#include "platform/files/settingsstore.h"
#include "platform/notifications/localnotificationcenter.h"
#include "platform/threads/heaptrimmer.h"
#include "platform/threads/workqueues.h"
#include "vault/access/folderaccessmanager.h"
#include "vault/cache/taskcachesaveline.h"
#include "vault/discovery/demomodemanager.h"
#include "vault/discovery/vaultmanager.h"
#include "vault/indexing/knownnoteversions.h"
#include "vault/writing/notewritequeue.h"
#include "vault/writing/safefilewriter.h"

namespace Quorrel {

namespace {

// The options keep a plain pointer to the utility queue; it stays valid as long as the store
// because the WorkQueues object is never destroyed.
TaskIdentityStore::Options identityOptions(WorkQueues &queues)
{
    TaskIdentityStore::Options options;
    options.encodeHelpers = &queues.utility();
    return options;
}

} // namespace

// Members are initialised in the order the class declares them, whatever the order written here,
// so a service moved in the header above one it uses would be handed an unmade object. The
// notification centre and the entity index are dereferenced at once, so forSession() has to return
// an object for both.
ProcessServices::ProcessServices()
    : m_workQueues(*new WorkQueues)
    , m_heapTrimmer(*new HeapTrimmer(HeapTrimmer::settleDelay, m_workQueues))
    , m_clock(std::make_unique<SystemClock>())
    , m_cacheSaves(std::make_unique<TaskCacheSaveLine>())
    , m_settings(*new SettingsStore(SettingsStore::standardFilePath()))
    , m_grants(*new FolderGrants)
    , m_folderAccess(
          *new FolderAccessManager(m_settings, m_grants, AppPaths::obsidianConfigCandidates()))
    , m_demoMode(std::make_unique<DemoModeManager>(
          m_settings, *m_clock, m_folderAccess, AppPaths::demoVaultDirectory()))
    , m_identityStore(std::make_unique<TaskIdentityStore>(*m_clock, identityOptions(m_workQueues)))
    , m_knownVersions(std::make_unique<KnownNoteVersions>())
    , m_noteFiles(std::make_unique<SafeFileWriter>(*m_knownVersions))
    , m_ownTexts(std::make_unique<OwnNoteTexts>())
    , m_noteWrites(std::make_unique<NoteWriteQueue>())
    , m_vaultManager(std::make_unique<VaultManager>(m_folderAccess, m_settings, *m_clock))
    , m_notificationCenter(LocalNotificationCenter::forSession())
    , m_notifications(std::make_unique<NotificationScheduler>(
          *m_notificationCenter, *m_clock, QLocale(), NotificationScheduler::Planning::Background))
    , m_badge(BadgeSink::forSession())
    , m_entityIndex(EntityIndex::forSession())
    , m_desktopSearch(std::make_unique<TaskDesktopSearchIndex>(*m_entityIndex))
{
}

// Defaulted here and not in the header because the unique_ptrs need the complete service types to
// delete them.
ProcessServices::~ProcessServices() = default;

const Clock &ProcessServices::clock() const
{
    return *m_clock;
}

AppServices ProcessServices::appServices() const
{
    AppServices services;
    services.vaultManager = m_vaultManager.get();
    services.accessManager = &m_folderAccess;
    services.demoMode = m_demoMode.get();
    services.noteWriter = m_noteFiles.get();
    services.noteWrites = m_noteWrites.get();
    services.ownTexts = m_ownTexts.get();
    services.identityStore = m_identityStore.get();
    services.defaults = &m_settings;
    services.clock = m_clock.get();
    services.cacheSaves = m_cacheSaves.get();
    services.notificationScheduler = m_notifications.get();
    services.badge = m_badge.get();
    services.desktopSearch = m_desktopSearch.get();
    services.workQueues = &m_workQueues;
    services.heapTrimmer = &m_heapTrimmer;
    return services;
}

// The cast goes by the index's real type: an EntityIndex that is not a FileEntityIndex comes out
// as null.
const FileEntityIndex *ProcessServices::searchIndex() const
{
    return dynamic_cast<const FileEntityIndex *>(m_entityIndex.get());
}

} // namespace Quorrel
