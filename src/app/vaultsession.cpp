#include "app/vaultsession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include "app/backgroundwork.h"
#include "app/desktopsearchindex.h"
#include "app/listnavigation.h"
#include "app/notechanges.h"
#include "app/notificationscheduler.h"
#include "app/publishedfield.h"
#include "app/scanlistparts.h"
#include "identity/taskidentitystore.h"
#include "platform/files/settingsstore.h"
#include "platform/threads/allocatortuning.h"
#include "platform/threads/heaptrimmer.h"
#include "platform/threads/mainthread.h"
#include "platform/threads/serialqueue.h"
#include "platform/threads/workqueues.h"
#include "vault/access/folderaccessmanager.h"
#include "vault/discovery/demomodemanager.h"
#include "vault/indexing/vaultindexer.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

VaultSession::VaultSession(
    const AppServices &services, ListNavigation &navigation, BackgroundWork &work, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_navigation(navigation)
    , m_work(work)
    , m_log(u"AppState")
    , m_windowShown(std::make_shared<std::atomic<bool>>(false))
    , m_generation(std::make_shared<std::atomic<quint64>>(0))
    , m_reconcileQueue(std::make_unique<SerialQueue>(reconcileQueueLabel.toString()))
{
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &VaultSession::saveCacheNow);
}

VaultSession::~VaultSession()
{
    stopIndexing();
    // Queued passes use services that may go with the owner.
    identityReconcileQueue().drain();
}

DateContext VaultSession::dateContext() const
{
    return m_services.clock->context();
}

void VaultSession::setSelectedVault(const std::optional<Vault> &vault)
{
    m_navigation.setVault(vault);
    assignPublished(this, m_selectedVault, vault, &VaultSession::selectedVaultChanged);
}

void VaultSession::setParserSettings(const ParserSettings &settings)
{
    assignPublished(this, m_parserSettings, settings, &VaultSession::parserSettingsChanged);
}

void VaultSession::setShowPermissionSheet(bool show)
{
    assignPublished(this, m_showPermissionSheet, show, &VaultSession::showPermissionSheetChanged);
}

void VaultSession::setNeedsObsidianConfigPermission(bool needs)
{
    assignPublished(this, m_needsObsidianConfigPermission, needs,
        &VaultSession::needsObsidianConfigPermissionChanged);
}

void VaultSession::start()
{
    m_windowShown->store(true);
    // Without a cache to show first, the scan need not wait for the vault to be opened.
    if (m_indexerAhead && m_cacheAhead && m_cacheAhead->arrived
        && m_cacheAhead->arrived->tasks.isEmpty())
        startIndexerAhead();
    const bool demo = m_services.defaults->boolean(demoModeEnabledKey.toString()).value_or(false);
    assignPublished(this, m_needsObsidianConfigPermission,
        !demo && !m_services.accessManager->hasConfigAccess(),
        &VaultSession::needsObsidianConfigPermissionChanged);
    loadVaults();
    refreshVaultPermissions();
    if (m_needsObsidianConfigPermission
        || (!m_vaultsNeedingPermission.isEmpty() && m_vaults.isEmpty()))
        setShowPermissionSheet(true);
    if (!m_hasStarted) {
        m_hasStarted = true;
        Q_EMIT started();
    }
}

void VaultSession::loadAhead()
{
    const bool demo = m_services.defaults->boolean(demoModeEnabledKey.toString()).value_or(false);
    const std::optional<Vault> chosen = chooseVault(
        demo ? m_services.demoMode->demoVaults() : m_services.vaultManager->getVaults(), false);
    if (!chosen)
        return;
    // Its lists are gathered for the vault that is about to be shown.
    m_navigation.setVault(chosen);
    m_cacheAhead = CacheReadAhead { *chosen, std::nullopt, std::nullopt };
    readCache(*chosen, std::nullopt);
    // Its scan starts once the window is shown and the cache is in: before, its threads slow
    // the window's first frame and the cache's reading.
    dropIndexerAhead();
    m_indexerAhead = IndexerAhead { m_services.makeIndexer(*chosen, m_parserSettings) };
}

void VaultSession::startIndexerAhead()
{
    if (m_indexerAhead->started)
        return;
    m_indexerAhead->started = true;
    // Its watcher starts now too, ahead of the scan's walk as always: a note changed after the
    // scan read it is read again. It publishes once its taker has connected to it.
    startScanWithoutCache(*m_indexerAhead->indexer);
}

void VaultSession::startScanWithoutCache(VaultIndexer &indexer)
{
    auto parts = std::make_shared<ScanListParts>(m_navigation.digestInputs());
    indexer.setScanRunHandler([parts](VaultIndexer::ScanRun run) { parts->gather(run); });
    m_scanListParts = std::move(parts);
    startScan(indexer);
}

void VaultSession::startScan(VaultIndexer &indexer)
{
    indexer.start();
    // The scan's first reconcile needs the records; until now their reading would have taken
    // a core and allocator locks from the cache's decoding and rows.
    m_services.identityStore->releaseLoad();
}

std::optional<VaultSession::IndexerAhead> VaultSession::takeIndexerAhead(const Vault &vault)
{
    std::optional<IndexerAhead> taken;
    if (m_indexerAhead && m_indexerAhead->indexer->vault() == vault
        && m_indexerAhead->indexer->parserSettings() == m_parserSettings) {
        taken = std::move(m_indexerAhead);
        m_indexerAhead.reset();
    }
    dropIndexerAhead();
    return taken;
}

void VaultSession::dropIndexerAhead()
{
    if (!m_indexerAhead)
        return;
    m_indexerAhead->indexer->stop();
    m_indexerAhead.reset();
    m_scanListParts.reset();
}

std::optional<Vault> VaultSession::chooseVault(
    const QList<Vault> &vaults, bool reportBadDefault) const
{
    const auto withId = [&vaults](const QString &id) -> std::optional<Vault> {
        for (const Vault &vault : vaults) {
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
        else if (reportBadDefault && m_services.defaults->contains(key))
            m_log.error(u"The stored default vault is not a text; ignoring it");
    }
    if (!chosen && !vaults.isEmpty())
        chosen = vaults.first();
    return chosen;
}

void VaultSession::loadVaults()
{
    const bool demo = m_services.defaults->boolean(demoModeEnabledKey.toString()).value_or(false);
    assignPublished(this, m_vaults,
        demo ? m_services.demoMode->demoVaults() : m_services.vaultManager->getVaults(),
        &VaultSession::vaultsChanged);

    if (const std::optional<Vault> chosen = chooseVault(m_vaults, true)) {
        selectVault(*chosen);
        return;
    }
    setSelectedVault(std::nullopt);
    stopIndexing();
}

void VaultSession::refreshVaultPermissions()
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
    assignPublished(this, m_vaultsNeedingPermission, std::move(entries),
        &VaultSession::vaultsNeedingPermissionChanged);
}

void VaultSession::completeVaultAccessGrant(const VaultPermissionEntry &entry)
{
    if (!m_services.vaultManager->grantAccess(entry))
        return;
    loadVaults();
    refreshVaultPermissions();
    if (!m_needsObsidianConfigPermission && m_vaultsNeedingPermission.isEmpty())
        setShowPermissionSheet(false);
}

void VaultSession::selectVault(const Vault &vault)
{
    // Indexing starts whether or not the access opened: what can be read is still shown.
    m_services.accessManager->beginLongLivedAccess(vault.id);
    setSelectedVault(vault);
    m_services.defaults->setString(defaultVaultIdKey.toString(), vault.id);
    startIndexing(vault);
}

bool VaultSession::isDesktopSearchIndexingEnabled() const
{
    return m_services.defaults->boolean(desktopSearchIndexingEnabledKey.toString()).value_or(false);
}

bool VaultSession::isDesktopSearchIndexingAvailable() const
{
    return m_services.desktopSearch && m_services.desktopSearch->isAvailable();
}

void VaultSession::stopIndexing()
{
    saveCacheNow();
    dropIndexerAhead();
    m_scanAfterCache = false;
    QObject::disconnect(m_indexerConnection);
    if (m_indexer) {
        m_indexer->stop();
        m_indexer.reset();
    }
    m_services.identityStore->deactivate();
    // Lists still being gathered are for the tasks of the indexing that stops.
    m_navigation.discardGathering();
    {
        // Passes queued by the stopped indexing see from here on that they are stale.
        std::lock_guard lock(m_initialScan.scanLock());
        ++*m_generation;
    }
    DesktopSearchIndex *desktopSearch = m_services.desktopSearch;
    if (!desktopSearch)
        return;
    m_work.pending()->fetch_add(1);
    identityReconcileQueue().async([desktopSearch, pending = m_work.pending()] {
        desktopSearch->clearDesktopSearchIndex();
        pending->fetch_sub(1);
    });
}

void VaultSession::startIndexing(const Vault &vault)
{
    std::optional<IndexerAhead> ahead = takeIndexerAhead(vault);
    stopIndexing();
    m_navigation.forgetDailyNotesConfig();
    m_services.identityStore->activate(vault,
        ahead && ahead->started ? TaskIdentityStore::Load::now : TaskIdentityStore::Load::held);
    quint64 generation = 0;
    {
        std::lock_guard lock(m_initialScan.scanLock());
        m_initialScan.initialScanComplete() = false;
        generation = m_generation->load();
    }
    m_lastReconciledTasks.clear();
    m_lastReconciledSerial = 0;

    // The cache of a large vault takes a second or more to read: the window paints its
    // placeholders meanwhile, and a scan that publishes first makes the cache moot.
    m_navigation.setIsLoading(true);
    m_cacheAwaited = true;
    if (m_cacheAhead && m_cacheAhead->vault == vault) {
        // Read ahead of the start: shown as soon as it is in.
        if (m_cacheAhead->arrived) {
            MainThread::post(
                this, [this, generation, cached = std::move(*m_cacheAhead->arrived)]() mutable {
                    deliverCache(generation, std::move(cached));
                });
            m_cacheAhead.reset();
        } else {
            m_cacheAhead->generation = generation;
        }
    } else {
        // What was read ahead is for another vault.
        if (m_cacheAhead && m_cacheAhead->arrived)
            m_services.workQueues->asyncUtility([cached = std::move(*m_cacheAhead->arrived)] {});
        m_cacheAhead.reset();
        readCache(vault, generation);
    }

    m_indexer = ahead ? std::move(ahead->indexer) : m_services.makeIndexer(vault, m_parserSettings);
    // Queued, so each publication reaches the lists after the indexer's own signal returned;
    // one posted by an indexing that was stopped meanwhile is dropped.
    m_indexerConnection = connect(
        m_indexer.get(), &VaultIndexer::tasksByFileChanged, this,
        [this, vault, generation](
            const TasksByFile &tasksByFile, quint64 serial, const QList<QUrl> &reread) {
            if (generation == m_generation->load())
                applyIndexerUpdate(tasksByFile, vault, serial, reread);
        },
        Qt::QueuedConnection);
    if (!ahead)
        startScan(*m_indexer);
    else if (!ahead->started)
        // Its scan starts once the cache read ahead for it has been shown.
        m_scanAfterCache = true;
}

void VaultSession::readCache(const Vault &vault, std::optional<quint64> generation)
{
    m_work.pending()->fetch_add(1);
    // Its lists are gathered there too: sorting a large vault's tasks would hold up the first
    // rows on the main thread. Until the window has painted they are gathered on that one
    // thread: more threads slowed its first frame.
    m_services.workQueues->asyncUserInitiated(
        [load = m_services.loadCache, vault, generation, current = m_generation,
            inputs = m_navigation.digestInputs(), kind = m_navigation.kindToShow(),
            helpers = &m_services.workQueues->userInitiated(), shown = m_windowShown,
            pending = m_work.pending(), self = QPointer<VaultSession>(this)] {
            CachedTasks cached;
            if (!generation || *generation == current->load())
                cached.tasks = load(vault);
            if (!cached.tasks.isEmpty()) {
                QThreadPool *const pool = shown->load() ? helpers : nullptr;
                ListDigest digest = ListDigest::build(cached.tasks, inputs, pool);
                // The list the cache is shown in is shared here, not on the main thread.
                digest.share(kind, pool);
                cached.digest = std::make_shared<const ListDigest>(std::move(digest));
            }
            MainThread::post(
                [self, vault, generation, cached = std::move(cached), pending]() mutable {
                    // A session gone meanwhile took its pools with it.
                    if (self)
                        self->cacheRead(vault, generation, std::move(cached));
                    pending->fetch_sub(1);
                });
        });
}

void VaultSession::cacheRead(
    const Vault &vault, std::optional<quint64> generation, CachedTasks cached)
{
    if (!generation && m_cacheAhead && m_cacheAhead->vault == vault && !m_cacheAhead->arrived) {
        generation = m_cacheAhead->generation;
        if (!generation) {
            // The indexing of its vault has not begun yet.
            m_cacheAhead->arrived = std::move(cached);
            return;
        }
        m_cacheAhead.reset();
    }
    if (generation) {
        deliverCache(*generation, std::move(cached));
        return;
    }
    m_services.workQueues->asyncUtility([cached = std::move(cached)] {});
}

void VaultSession::deliverCache(quint64 generation, CachedTasks cached)
{
    if (generation == m_generation->load()) {
        showCachedTasks(cached.tasks, cached.digest);
        if (std::exchange(m_scanAfterCache, false) && m_indexer) {
            if (cached.tasks.isEmpty())
                startScanWithoutCache(*m_indexer);
            else
                startScanAfterFrame(generation);
        }
    }
    // A cache that came after the scan is freed on a worker, not here: a large vault's tasks
    // take a while.
    m_services.workQueues->asyncUtility([cached = std::move(cached)] {});
}

void VaultSession::startScanAfterFrame(quint64 generation)
{
    // Its threads would take cores and allocator locks from laying out and painting the rows.
    const auto startScan = [self = QPointer<VaultSession>(this), generation] {
        if (self && self->m_indexer && generation == self->m_generation->load())
            self->startScan(*self->m_indexer);
    };
    if (m_services.afterNextFrame)
        m_services.afterNextFrame(startScan);
    else
        startScan();
}

void VaultSession::showCachedTasks(
    const TasksByFile &cached, std::shared_ptr<const ListDigest> digest)
{
    m_work.noteActivity();
    if (!m_cacheAwaited || cached.isEmpty())
        return;
    m_cacheAwaited = false;
    // The scan keeps the cached lists of the notes it finds unchanged, so that its publication
    // replaces only what changed since.
    if (m_indexer)
        m_indexer->setKnownTasks(cached);
    // The shown list's rows are built on this thread next.
    AllocatorTuning::adviseHugePages();
    m_navigation.showTasks(cached, std::move(digest));
    m_navigation.setIsLoading(false);
    // The cache's bytes and its decoding are freed now.
    if (m_services.heapTrimmer)
        m_services.heapTrimmer->request();
}

void VaultSession::applyIndexerUpdate(
    const TasksByFile &tasksByFile, const Vault &vault, quint64 serial, const QList<QUrl> &reread)
{
    m_work.noteActivity();
    // The scan is newer than any cache still being read.
    m_cacheAwaited = false;
    // The daily note may have moved since: its settings are read again, once.
    m_navigation.forgetDailyNotesConfig();
    // A one-note publication of a large vault compares that note, not the vault. Any other
    // (a scan's first, the one after a cache was shown) is compared note by note off the main
    // thread: a large vault's walk takes tens of milliseconds.
    const bool follows = serial > 1 && serial == m_lastReconciledSerial + 1;
    m_lastReconciledSerial = serial;
    // The lists on show were gathered from the last publication unless something else (a
    // cache shown at the start) replaced the tasks since: the list queue then finds which
    // notes differ from those shown.
    std::optional<std::pair<QList<QUrl>, QList<QUrl>>> sinceShown;
    std::optional<std::pair<QList<QUrl>, QList<QUrl>>> sinceLast;
    if (follows) {
        NoteChanges changes = NoteChanges::among(m_lastReconciledTasks, tasksByFile, reread);
        if (m_navigation.tasksByFile().isSharedWith(m_lastReconciledTasks))
            sinceShown = std::pair(changes.replaced, changes.removed);
        sinceLast = std::pair(std::move(changes.changed), std::move(changes.removed));
    }
    // The publication before goes with the reconcile pass, which compares it when needed and
    // otherwise lets it go there: the last hold on a large vault's tasks takes a while to free.
    TasksByFile earlier = std::exchange(m_lastReconciledTasks, tasksByFile);
    const bool first = earlier.isEmpty();
    MainThread::post(this, [this, tasksByFile] {
        m_work.noteActivity();
        m_services.notificationScheduler->reschedule(tasksByFile);
    });
    scheduleCacheSave(tasksByFile, vault);
    // Only the scan's own publication, which follows no other, is what its parts were
    // gathered for.
    const bool scanned = serial > 1 && !follows;
    if (first)
        AllocatorTuning::adviseHugePages();
    m_navigation.publishTasks(
        tasksByFile, sinceShown, scanned ? std::exchange(m_scanListParts, nullptr) : nullptr);
    // The first publication's pass goes over every note, and so does the gathering of its
    // lists, which the first rows wait for: the pass waits for the lists rather than take
    // cores and allocator locks from them.
    queueReconcile(tasksByFile, std::move(earlier), sinceLast, isDesktopSearchIndexingEnabled(),
        vault.resolvedFolderURL(),
        first ? m_navigation.listsGathered() : std::shared_future<void>());
}

void VaultSession::scheduleCacheSave(const TasksByFile &tasksByFile, const Vault &vault)
{
    const bool scheduled = m_unsavedCache.has_value();
    m_unsavedCache = std::pair(tasksByFile, vault);
    if (scheduled)
        return;
    const auto save = [self = QPointer<VaultSession>(this)] {
        if (self)
            self->saveCacheNow();
    };
    if (m_services.startDelayed)
        m_services.startDelayed(cacheSaveDelay, save);
    else
        QTimer::singleShot(cacheSaveDelay, this, save);
}

void VaultSession::saveCacheNow()
{
    if (!m_unsavedCache)
        return;
    const auto [tasksByFile, vault] = std::move(*m_unsavedCache);
    m_unsavedCache.reset();
    m_services.saveCache(tasksByFile, vault);
}

void VaultSession::queueReconcile(const TasksByFile &tasksByFile, TasksByFile earlier,
    const std::optional<std::pair<QList<QUrl>, QList<QUrl>>> &changes, bool desktopSearch,
    const QUrl &vaultRoot, std::shared_future<void> after)
{
    TaskIdentityStore *store = m_services.identityStore;
    DesktopSearchIndex *index = desktopSearch ? m_services.desktopSearch : nullptr;
    HeapTrimmer *trimmer = m_services.heapTrimmer;
    IntentContext *scan = &m_initialScan;
    m_work.pending()->fetch_add(1);
    identityReconcileQueue().async(
        [=, earlier = std::move(earlier), generation = m_generation->load(), current = m_generation,
            pending = m_work.pending()] {
            if (after.valid())
                after.wait();
            // A pass of an indexing that has stopped belongs to a vault no longer shown.
            if (generation != current->load()) {
                pending->fetch_sub(1);
                return;
            }
            QList<QUrl> changedNotes;
            QList<QUrl> removed;
            if (changes) {
                changedNotes = changes->first;
                removed = changes->second;
            } else {
                NoteChanges found = NoteChanges::between(earlier, tasksByFile);
                changedNotes = std::move(found.changed);
                removed = std::move(found.removed);
            }
            TasksByFile changed;
            changed.reserve(changedNotes.size());
            for (const QUrl &url : changedNotes)
                changed.insert(url, tasksByFile.value(url));
            QHash<QUrl, ParseOutcome> outcomes;
            outcomes.reserve(changed.size() + removed.size());
            for (auto it = changed.cbegin(); it != changed.cend(); ++it)
                outcomes.insert(it.key(), ParseOutcome::parsed(it.value()));
            // A note that only lost its last task still exists: its records stay.
            for (const QUrl &url : removed) {
                if (!QFileInfo::exists(url.toLocalFile()))
                    outcomes.insert(url, ParseOutcome::deleted());
            }
            // The index takes each line's id from the pass: asking the store for every task
            // would make it keep a lookup line per task of the vault for the whole run.
            TaskIdentityStore::LineIDsByFile lineIDs;
            store->reconcileAll(outcomes, index ? &lineIDs : nullptr);
            bool isCurrent = false;
            {
                std::lock_guard lock(scan->scanLock());
                isCurrent = generation == current->load();
                if (isCurrent)
                    scan->initialScanComplete() = true;
            }
            if (isCurrent) {
                if (index)
                    index->syncDesktopSearchIndex(changed, removed, vaultRoot, *store, lineIDs);
                scan->postInitialScanDidComplete();
            }
            // The last step of a publication: what the scan, the lists and this pass freed is
            // given back once no further publication follows.
            if (trimmer)
                trimmer->request();
            pending->fetch_sub(1);
        });
}

void VaultSession::refreshDesktopSearchIndex()
{
    const bool enabled = isDesktopSearchIndexingEnabled();
    const TasksByFile tasksByFile = m_navigation.tasksByFile();
    if (!m_selectedVault || !m_services.desktopSearch)
        return;
    DesktopSearchIndex *index = m_services.desktopSearch;
    TaskIdentityStore *store = m_services.identityStore;
    m_work.pending()->fetch_add(1);
    identityReconcileQueue().async(
        [=, root = m_selectedVault->resolvedFolderURL(), pending = m_work.pending()] {
            index->clearDesktopSearchIndex();
            if (enabled)
                index->syncDesktopSearchIndex(tasksByFile, {}, root, *store, {});
            pending->fetch_sub(1);
        });
}

// ---- Grants, configuration and demo vault for the setup views ----

bool VaultSession::grantConfigAccess()
{
    if (!m_services.vaultManager->requestConfigAccess())
        return false;
    setNeedsObsidianConfigPermission(false);
    loadVaults();
    refreshVaultPermissions();
    return true;
}

bool VaultSession::addVaultManually()
{
    if (!m_services.vaultManager->addVaultManually())
        return false;
    loadVaults();
    refreshVaultPermissions();
    return true;
}

QString VaultSession::configFolderForPrompt() const
{
    return m_services.vaultManager->folderAccessManager().configFolderForPrompt();
}

std::optional<QString> VaultSession::readableConfigPath() const
{
    return m_services.vaultManager->folderAccessManager().readableConfigPath();
}

DailyNoteResolver::Source VaultSession::dailyNoteSource(const Vault &vault) const
{
    return DailyNoteResolver::source(vault, *m_services.vaultManager, *m_services.defaults);
}

void VaultSession::switchDemoMode(bool on)
{
    if (on)
        m_services.demoMode->createDemoVault();
    m_services.defaults->setBoolean(demoModeEnabledKey.toString(), on);
    m_services.demoMode->setActivePublished(on);
    start();
}

} // namespace Quorrel
