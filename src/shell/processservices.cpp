#include "shell/processservices.h"

#include "app/notificationscheduler.h"
#include "identity/taskidentitystore.h"
#include "intents/taskspotlightindex.h"
#include "model/systemclock.h"
#include "platform/badgesink.h"
#include "platform/fileentityindex.h"
#include "platform/localnotificationcenter.h"
#include "platform/userdefaults.h"
#include "vault/demomodemanager.h"
#include "vault/sandboxaccessmanager.h"
#include "vault/vaultmanager.h"

namespace Quorrel {

ProcessServices::ProcessServices()
    : m_vaultManager(std::make_unique<VaultManager>())
    , m_notificationCenter(LocalNotificationCenter::forSession())
    , m_notifications(std::make_unique<NotificationScheduler>(*m_notificationCenter,
          SystemClock::instance(), QLocale(), NotificationScheduler::Planning::Background))
    , m_badge(BadgeSink::forSession())
    , m_entityIndex(EntityIndex::forSession())
    , m_spotlight(std::make_unique<TaskSpotlightIndex>(*m_entityIndex))
{
}

ProcessServices::~ProcessServices() = default;

AppServices ProcessServices::appServices() const
{
    AppServices services;
    services.vaultManager = m_vaultManager.get();
    services.accessManager = &SandboxAccessManager::shared();
    services.demoMode = &DemoModeManager::shared();
    services.identityStore = &TaskIdentityStore::shared();
    services.defaults = &UserDefaults::standard();
    services.clock = &SystemClock::instance();
    services.notificationScheduler = m_notifications.get();
    services.badge = m_badge.get();
    services.spotlight = m_spotlight.get();
    return services;
}

const FileEntityIndex *ProcessServices::searchIndex() const
{
    return dynamic_cast<const FileEntityIndex *>(m_entityIndex.get());
}

} // namespace Quorrel
