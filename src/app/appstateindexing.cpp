// The indexing life cycle of AppState: the cached tasks shown once read, the indexer started and
// stopped, and each publication applied on the main thread and reconciled on the reconcile
// queue.
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include "app/appstate.h"
#include "app/desktopsearchindex.h"
#include "app/intentcontext.h"
#include "app/notificationscheduler.h"
#include "identity/taskidentitystore.h"
#include "platform/globalqueues.h"
#include "platform/heaptrimmer.h"
#include "platform/mainthread.h"
#include "platform/serialqueue.h"
#include "vault/vaultindexer.h"

namespace Quorrel {

namespace {

// The very same URL object: keys copied along with their hash share their data.
bool sameKey(const QUrl &a, const QUrl &b)
{
    return const_cast<QUrl &>(a).data_ptr() == const_cast<QUrl &>(b).data_ptr() || a == b;
}

} // namespace

void AppState::stopIndexing()
{
    saveCacheNow();
    QObject::disconnect(m_indexerConnection);
    if (m_indexer) {
        m_indexer->stop();
        m_indexer.reset();
    }
    m_services.identityStore->deactivate();
    // Lists still being gathered are for the tasks of the indexing that stops.
    ++m_listSerial;
    m_listJobPending = false;
    {
        // Passes queued by the stopped indexing see from here on that they are stale.
        std::lock_guard lock(IntentContext::scanLock());
        ++*m_generation;
    }
    DesktopSearchIndex *desktopSearch = m_services.desktopSearch;
    if (!desktopSearch)
        return;
    m_pendingBackground->fetch_add(1);
    identityReconcileQueue().async([desktopSearch, pending = m_pendingBackground] {
        desktopSearch->clearDesktopSearchIndex();
        pending->fetch_sub(1);
    });
}

void AppState::startIndexing(const Vault &vault)
{
    stopIndexing();
    m_dailyNotesConfig.reset();
    m_services.identityStore->activate(vault);
    quint64 generation = 0;
    {
        std::lock_guard lock(IntentContext::scanLock());
        IntentContext::initialScanComplete() = false;
        generation = m_generation->load();
    }
    m_lastReconciledTasks.clear();

    // The cache of a large vault takes a second or more to read: the window paints its
    // placeholders meanwhile, and a scan that publishes first makes the cache moot.
    setIsLoading(true);
    m_cacheAwaited = true;
    m_pendingBackground->fetch_add(1);
    GlobalQueues::asyncUserInitiated(
        [load = m_services.loadCache, vault, generation, current = m_generation,
            pending = m_pendingBackground, self = QPointer<AppState>(this)] {
            TasksByFile cached = generation == current->load() ? load(vault) : TasksByFile();
            MainThread::post([self, generation, cached = std::move(cached), pending] {
                if (self && generation == self->m_generation->load())
                    self->showCachedTasks(cached);
                pending->fetch_sub(1);
            });
        });

    m_indexer = m_services.makeIndexer(vault, m_parserSettings);
    // Queued, so each publication reaches the lists after the indexer's own signal returned;
    // one posted by an indexing that was stopped meanwhile is dropped.
    m_indexerConnection = connect(
        m_indexer.get(), &VaultIndexer::tasksByFileChanged, this,
        [this, vault, generation](const TasksByFile &tasksByFile) {
            if (generation == m_generation->load())
                applyIndexerUpdate(tasksByFile, vault);
        },
        Qt::QueuedConnection);
    m_indexer->start();
}

void AppState::showCachedTasks(const TasksByFile &cached)
{
    noteActivity();
    if (!m_cacheAwaited || cached.isEmpty())
        return;
    m_cacheAwaited = false;
    setTasksByFile(cached);
    rebuildLists();
    updateLauncherBadge();
    setIsLoading(false);
    // The cache's bytes and its decoding are freed now.
    HeapTrimmer::shared().request();
}

void AppState::applyIndexerUpdate(const TasksByFile &tasksByFile, const Vault &vault)
{
    noteActivity();
    // The scan is newer than any cache still being read.
    m_cacheAwaited = false;
    // The daily note may have moved since: its settings are read again, once.
    m_dailyNotesConfig.reset();
    // Notes the indexer did not touch share their task lists with the last publication, so
    // comparing them costs nothing. A publication is usually a copy of the last one with a few
    // notes replaced, laid out alike: walking both together finds each note's last list
    // without hashing its URL.
    QList<QUrl> changed;
    // Notes whose task lists are new objects, equal or not: the shown lists point into the
    // old ones, which only the last publication keeps.
    QList<QUrl> replaced;
    qsizetype kept = 0;
    auto last = m_lastReconciledTasks.cbegin();
    for (auto it = tasksByFile.cbegin(); it != tasksByFile.cend(); ++it) {
        auto found = m_lastReconciledTasks.cend();
        if (last != m_lastReconciledTasks.cend() && sameKey(last.key(), it.key()))
            found = last++;
        else
            found = m_lastReconciledTasks.constFind(it.key());
        if (found != m_lastReconciledTasks.cend())
            ++kept;
        if (found == m_lastReconciledTasks.cend()) {
            changed.append(it.key());
            replaced.append(it.key());
        } else if (found->constData() != it.value().constData()
            || found->size() != it.value().size()) {
            replaced.append(it.key());
            if (*found != it.value())
                changed.append(it.key());
        }
    }
    QList<QUrl> removed;
    if (kept < m_lastReconciledTasks.size()) {
        for (auto it = m_lastReconciledTasks.cbegin(); it != m_lastReconciledTasks.cend(); ++it) {
            if (!tasksByFile.contains(it.key()))
                removed.append(it.key());
        }
    }
    // The lists on show were gathered from the last publication unless something else (a
    // cache shown at the start) replaced the tasks since.
    const bool shownIsLast = m_tasksByFile.isSharedWith(m_lastReconciledTasks);
    m_lastReconciledTasks = tasksByFile;

    queueReconcile(
        tasksByFile, changed, removed, isDesktopSearchIndexingEnabled(), vault.resolvedFolderURL());
    MainThread::post(this, [this, tasksByFile] {
        noteActivity();
        m_services.notificationScheduler->reschedule(tasksByFile);
    });
    scheduleCacheSave(tasksByFile, vault);
    publishTasks(
        tasksByFile, shownIsLast ? std::optional(std::pair(replaced, removed)) : std::nullopt);
}

void AppState::scheduleCacheSave(const TasksByFile &tasksByFile, const Vault &vault)
{
    const bool scheduled = m_unsavedCache.has_value();
    m_unsavedCache = std::pair(tasksByFile, vault);
    if (scheduled)
        return;
    const auto save = [self = QPointer<AppState>(this)] {
        if (self)
            self->saveCacheNow();
    };
    if (m_services.startDelayed)
        m_services.startDelayed(cacheSaveDelay, save);
    else
        QTimer::singleShot(cacheSaveDelay, this, save);
}

void AppState::saveCacheNow()
{
    if (!m_unsavedCache)
        return;
    const auto [tasksByFile, vault] = std::move(*m_unsavedCache);
    m_unsavedCache.reset();
    m_services.saveCache(tasksByFile, vault);
}

void AppState::queueReconcile(const TasksByFile &tasksByFile, const QList<QUrl> &changedNotes,
    const QList<QUrl> &removed, bool desktopSearch, const QUrl &vaultRoot)
{
    TaskIdentityStore *store = m_services.identityStore;
    DesktopSearchIndex *index = desktopSearch ? m_services.desktopSearch : nullptr;
    m_pendingBackground->fetch_add(1);
    identityReconcileQueue().async([=, generation = m_generation->load(), current = m_generation,
                                       pending = m_pendingBackground] {
        // A pass of an indexing that has stopped belongs to a vault no longer shown.
        if (generation != current->load()) {
            pending->fetch_sub(1);
            return;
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
        store->reconcileAll(outcomes);
        bool isCurrent = false;
        {
            std::lock_guard lock(IntentContext::scanLock());
            isCurrent = generation == current->load();
            if (isCurrent)
                IntentContext::initialScanComplete() = true;
        }
        if (isCurrent) {
            if (index)
                index->syncDesktopSearchIndex(changed, removed, vaultRoot, *store);
            IntentContext::postInitialScanDidComplete();
        }
        // The last step of a publication: what the scan, the lists and this pass freed is
        // given back once no further publication follows.
        HeapTrimmer::shared().request();
        pending->fetch_sub(1);
    });
}

void AppState::refreshDesktopSearchIndex()
{
    const bool enabled = isDesktopSearchIndexingEnabled();
    const TasksByFile tasksByFile = m_tasksByFile;
    if (!m_selectedVault || !m_services.desktopSearch)
        return;
    DesktopSearchIndex *index = m_services.desktopSearch;
    TaskIdentityStore *store = m_services.identityStore;
    m_pendingBackground->fetch_add(1);
    identityReconcileQueue().async(
        [=, root = m_selectedVault->resolvedFolderURL(), pending = m_pendingBackground] {
            index->clearDesktopSearchIndex();
            if (enabled)
                index->syncDesktopSearchIndex(tasksByFile, {}, root, *store);
            pending->fetch_sub(1);
        });
}

} // namespace Quorrel
