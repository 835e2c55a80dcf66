#include "shell/processservices.h"

#include "app/notificationscheduler.h"
#include "identity/taskidentitystore.h"
#include "intents/taskdesktopsearchindex.h"
#include "model/systemclock.h"
#include "platform/badgesink.h"
#include "platform/fileentityindex.h"
#include "platform/localnotificationcenter.h"
#include "platform/settingsstore.h"
#include "vault/demomodemanager.h"
#include "vault/folderaccessmanager.h"
#include "vault/knownnoteversions.h"
#include "vault/safefilewriter.h"
#include "vault/vaultmanager.h"

namespace Quorrel {

ProcessServices::ProcessServices()
    : m_knownVersions(std::make_unique<KnownNoteVersions>())
    , m_noteFiles(std::make_unique<SafeFileWriter>(*m_knownVersions))
    , m_vaultManager(std::make_unique<VaultManager>())
    , m_notificationCenter(LocalNotificationCenter::forSession())
    , m_notifications(std::make_unique<NotificationScheduler>(*m_notificationCenter,
          SystemClock::instance(), QLocale(), NotificationScheduler::Planning::Background))
    , m_badge(BadgeSink::forSession())
    , m_entityIndex(EntityIndex::forSession())
    , m_desktopSearch(std::make_unique<TaskDesktopSearchIndex>(*m_entityIndex))
{
}

ProcessServices::~ProcessServices() = default;

AppServices ProcessServices::appServices() const
{
    AppServices services;
    services.vaultManager = m_vaultManager.get();
    services.accessManager = &FolderAccessManager::shared();
    services.demoMode = &DemoModeManager::shared();
    services.noteWriter = m_noteFiles.get();
    services.identityStore = &TaskIdentityStore::shared();
    services.defaults = &SettingsStore::standard();
    services.clock = &SystemClock::instance();
    services.notificationScheduler = m_notifications.get();
    services.badge = m_badge.get();
    services.desktopSearch = m_desktopSearch.get();
    return services;
}

const FileEntityIndex *ProcessServices::searchIndex() const
{
    return dynamic_cast<const FileEntityIndex *>(m_entityIndex.get());
}

} // namespace Quorrel
