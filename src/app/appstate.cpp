#include "app/appstate.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include "app/desktopsearchindex.h"
#include "app/intentcontext.h"
#include "app/listdigest.h"
#include "app/notificationscheduler.h"
#include "identity/taskidentitystore.h"
#include "platform/badgesink.h"
#include "platform/globalqueues.h"
#include "platform/mainthread.h"
#include "platform/serialqueue.h"
#include "platform/settingsstore.h"
#include "vault/demomodemanager.h"
#include "vault/folderaccessmanager.h"
#include "vault/notewritequeue.h"
#include "vault/taskcache.h"
#include "vault/vaultindexer.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

AppServices withDefaults(AppServices services)
{
    Q_ASSERT(services.vaultManager && services.accessManager && services.demoMode
        && services.noteWriter && services.noteWrites && services.ownTexts && services.identityStore
        && services.defaults && services.clock && services.notificationScheduler && services.badge);
    if (!services.makeIndexer) {
        services.makeIndexer
            = [clock = services.clock](const Vault &vault, const ParserSettings &settings) {
                  VaultIndexer::Options options;
                  options.clock = clock;
                  return std::make_unique<VaultIndexer>(vault, settings, options);
              };
    }
    if (!services.loadCache)
        services.loadCache = [](const Vault &vault) { return TaskCache::load(vault); };
    if (!services.saveCache) {
        services.saveCache
            = [clock = services.clock](const TasksByFile &tasks, const Vault &vault) {
                  TaskCache::saveInBackground(tasks, vault, *clock);
              };
    }
    return services;
}

} // namespace

AppState::AppState(const AppServices &services, QObject *parent)
    : QObject(parent)
    , m_services(withDefaults(services))
    , m_log(u"AppState")
    , m_generation(std::make_shared<std::atomic<quint64>>(0))
    , m_listQueue(std::make_unique<SerialQueue>(u"com.pellwick.quorrel.lists"_s))
    , m_pendingBackground(std::make_shared<std::atomic<int>>(0))
{
    const QString key = themeKey.toString();
    if (m_services.defaults->contains(key) && !m_services.defaults->string(key))
        m_log.error(u"The stored theme is not a text; using the coral theme");
    m_theme = appThemeFromRawValue(m_services.defaults->string(key).value_or(QString()))
            == AppTheme::Obsidian
        ? AppTheme::Obsidian
        : AppTheme::Coral;
    // Created here, on the main thread, so that its signal belongs to it.
    IntentContext::notificationCenter();
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AppState::saveCacheNow);
}

AppState::~AppState()
{
    stopIndexing();
    // Queued passes use services that may go with this object.
    identityReconcileQueue().drain();
}

SerialQueue &AppState::identityReconcileQueue()
{
    static SerialQueue *queue = new SerialQueue(reconcileQueueLabel.toString());
    return *queue;
}

DateContext AppState::dateContext() const
{
    return m_services.clock->context();
}

// ---- Writable fields ----

void AppState::setSelectedTaskRef(const std::optional<TaskRef> &ref)
{
    assign(m_selectedTaskRef, ref, &AppState::selectedTaskRefChanged);
}

void AppState::setSearchQuery(const QString &query)
{
    assign(m_searchQuery, query, &AppState::searchQueryChanged);
}

void AppState::setTagFilter(const std::optional<QString> &tag)
{
    assign(m_tagFilter, tag, &AppState::tagFilterChanged);
}

void AppState::setShowListSwitcher(bool show)
{
    assign(m_showListSwitcher, show, &AppState::showListSwitcherChanged);
}

void AppState::setRequestComposerFocusTick(int tick)
{
    assign(m_requestComposerFocusTick, tick, &AppState::requestComposerFocusTickChanged);
}

void AppState::setRequestSearchFocusTick(int tick)
{
    assign(m_requestSearchFocusTick, tick, &AppState::requestSearchFocusTickChanged);
}

void AppState::setParserSettings(const ParserSettings &settings)
{
    assign(m_parserSettings, settings, &AppState::parserSettingsChanged);
}

void AppState::setTheme(AppTheme theme)
{
    m_services.defaults->setString(themeKey.toString(), appThemeRawValue(theme));
    assign(m_theme, theme, &AppState::themeChanged);
}

void AppState::setShowPermissionSheet(bool show)
{
    assign(m_showPermissionSheet, show, &AppState::showPermissionSheetChanged);
}

void AppState::setNeedsObsidianConfigPermission(bool needs)
{
    assign(m_needsObsidianConfigPermission, needs, &AppState::needsObsidianConfigPermissionChanged);
}

void AppState::setTasksByFile(const TasksByFile &tasksByFile)
{
    assign(m_tasksByFile, tasksByFile, &AppState::tasksByFileChanged, true);
}

void AppState::setIsLoading(bool loading)
{
    assign(m_isLoading, loading, &AppState::isLoadingChanged);
}

void AppState::setActiveListId(const std::optional<QString> &id)
{
    assign(m_activeListId, id, &AppState::activeListIdChanged);
}

// ---- Start-up and vaults ----

void AppState::start()
{
    const bool demo = m_services.defaults->boolean(demoModeEnabledKey.toString()).value_or(false);
    assign(m_needsObsidianConfigPermission, !demo && !m_services.accessManager->hasConfigAccess(),
        &AppState::needsObsidianConfigPermissionChanged);
    loadVaults();
    refreshVaultPermissions();
    if (m_needsObsidianConfigPermission
        || (!m_vaultsNeedingPermission.isEmpty() && m_vaults.isEmpty()))
        setShowPermissionSheet(true);
}

void AppState::loadVaults()
{
    const bool demo = m_services.defaults->boolean(demoModeEnabledKey.toString()).value_or(false);
    assign(m_vaults,
        demo ? m_services.demoMode->demoVaults() : m_services.vaultManager->getVaults(),
        &AppState::vaultsChanged);

    const auto withId = [this](const QString &id) -> std::optional<Vault> {
        for (const Vault &vault : std::as_const(m_vaults)) {
            if (vault.id == id)
                return vault;
        }
        return std::nullopt;
    };
    std::optional<Vault> chosen;
    if (m_selectedVault)
        chosen = withId(m_selectedVault->id);
    if (!chosen) {
        const QString key = defaultVaultIdKey.toString();
        if (const std::optional<QString> stored = m_services.defaults->string(key))
            chosen = withId(*stored);
        else if (m_services.defaults->contains(key))
            m_log.error(u"The stored default vault is not a text; ignoring it");
    }
    if (!chosen && !m_vaults.isEmpty())
        chosen = m_vaults.first();

    if (chosen) {
        selectVault(*chosen);
        return;
    }
    assign(m_selectedVault, std::optional<Vault>(), &AppState::selectedVaultChanged);
    stopIndexing();
}

void AppState::refreshVaultPermissions()
{
    QList<VaultPermissionEntry> entries = m_services.vaultManager->getVaultsNeedingPermission();
    const QSet<QString> broken = m_services.accessManager->vaultsWithBrokenBookmarks();
    for (const QString &id : broken) {
        const bool listed = std::any_of(entries.cbegin(), entries.cend(),
            [&id](const VaultPermissionEntry &entry) { return entry.id == id; });
        if (listed)
            continue;
        entries.append(
            { id, u"Vault ("_s + id.left(8) + u"...)"_s, QUrl::fromLocalFile(QDir::homePath()) });
    }
    assign(
        m_vaultsNeedingPermission, std::move(entries), &AppState::vaultsNeedingPermissionChanged);
}

void AppState::completeVaultAccessGrant(const VaultPermissionEntry &entry)
{
    if (!m_services.vaultManager->grantAccess(entry))
        return;
    loadVaults();
    refreshVaultPermissions();
    if (!m_needsObsidianConfigPermission && m_vaultsNeedingPermission.isEmpty())
        setShowPermissionSheet(false);
}

void AppState::selectVault(const Vault &vault)
{
    // Indexing starts whether or not the access opened: what can be read is still shown.
    m_services.accessManager->beginLongLivedAccess(vault.id);
    assign(m_selectedVault, std::optional<Vault>(vault), &AppState::selectedVaultChanged);
    m_services.defaults->setString(defaultVaultIdKey.toString(), vault.id);
    startIndexing(vault);
}

bool AppState::isDesktopSearchIndexingEnabled() const
{
    return m_services.defaults->boolean(desktopSearchIndexingEnabledKey.toString()).value_or(false);
}

bool AppState::isDesktopSearchIndexingAvailable() const
{
    return m_services.desktopSearch && m_services.desktopSearch->isAvailable();
}

QUrl AppState::noteKey(const QUrl &url)
{
    if (!url.isLocalFile())
        return url;
    const QString path = url.toLocalFile();
    const QString clean = QDir::cleanPath(path);
    return clean == path ? url : QUrl::fromLocalFile(clean);
}

// ---- Tests ----

bool AppState::waitUntilIdleForTesting(std::chrono::milliseconds timeout)
{
    Q_ASSERT(MainThread::isCurrent());
    const QDeadlineTimer deadline(timeout);
    int quietRounds = 0;
    while (!deadline.hasExpired()) {
        const quint64 before = m_activity;
        m_services.noteWrites->queue().drain();
        GlobalQueues::drain();
        identityReconcileQueue().drain();
        m_listQueue->drain();
        if (m_indexer)
            m_indexer->waitUntilIdleForTesting();
        // Everything posted to the main thread so far runs before this marker.
        bool reached = false;
        MainThread::post(this, [&reached] { reached = true; });
        while (!reached && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const bool quiet = m_activity == before && m_pendingBackground->load() == 0;
        quietRounds = quiet ? quietRounds + 1 : 0;
        // Two quiet rounds: nothing that ran in the first one queued more work.
        if (quietRounds >= 2)
            return true;
        if (!quiet && m_pendingBackground->load() > 0)
            QThread::yieldCurrentThread();
    }
    return false;
}

} // namespace Quorrel
