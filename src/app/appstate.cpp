/*
 * Puts the application state together and winds it down. The services handed in are checked and
 * completed with defaults first; the navigation, the session, the edit pipeline and the appearance
 * are then built over that one completed copy, the first three sharing a work counter. The
 * selection is kept as a reference and resolved through the navigation when asked for. The test
 * wait drains the queues and watches the shared counter until nothing moves.
 */
#include "app/appstate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "app/appearance.h"
#include "app/editpipeline.h"
#include "app/listnavigation.h"
#include "app/publishedfield.h"
#include "app/vaultsession.h"
#include "platform/threads/mainthread.h"
#include "platform/threads/serialqueue.h"
#include "platform/threads/workqueues.h"
#include "vault/cache/taskcache.h"
#include "vault/indexing/vaultindexer.h"
#include "vault/writing/notewritequeue.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

AppServices withDefaults(AppServices services)
{
    Q_ASSERT(services.vaultManager && services.accessManager && services.demoMode
        && services.noteWriter && services.noteWrites && services.ownTexts && services.identityStore
        && services.defaults && services.clock && services.notificationScheduler && services.badge
        && services.workQueues);
    WorkQueues *queues = services.workQueues;
    if (!services.makeIndexer) {
        // Captures the pointers by value: `services` is local to this call, while the factory is
        // called long after it returned.
        services.makeIndexer
            = [clock = services.clock, queues](const Vault &vault, const ParserSettings &settings) {
                  VaultIndexer::Options options;
                  options.queues = queues;
                  return std::make_unique<VaultIndexer>(vault, settings, *clock, options);
              };
    }
    if (!services.loadCache) {
        services.loadCache = [queues](const Vault &vault) {
            return TaskCache::load(vault, &queues->userInitiated());
        };
    }
    if (!services.saveCache) {
        // Checked only here because a caller that brings its own saveCache needs no save line.
        Q_ASSERT(services.cacheSaves);
        services.saveCache
            = [clock = services.clock, queues, trimmer = services.heapTrimmer,
                  line = services.cacheSaves](const TasksByFile &tasks, const Vault &vault) {
                  TaskCache::saveInBackground(*queues, trimmer, tasks, vault, *clock, *line);
              };
    }
    return services;
}

} // namespace

// The parts get m_services, not the argument, whose unset factories are still empty. m_services
// and m_work are declared before the parts, so both exist when the parts take them.
AppState::AppState(const AppServices &services, QObject *parent)
    : QObject(parent)
    , m_services(withDefaults(services))
    , m_navigation(std::make_unique<ListNavigation>(m_services, m_work))
    , m_session(std::make_unique<VaultSession>(m_services, *m_navigation, m_work))
    , m_edits(std::make_unique<EditPipeline>(m_services, *m_session, *m_navigation, m_work))
    , m_appearance(std::make_unique<Appearance>(*m_services.defaults))
{
}

// Defaulted here, where the parts are complete types; the header only declares them, and
// unique_ptr needs the full type to delete.
AppState::~AppState() = default;

void AppState::stopBackgroundWork()
{
    // Stopped before the drain, so that reconcile passes queued up to the end of indexing are
    // waited for too.
    m_session->stopIndexing();
    m_session->identityReconcileQueue().drain();
    m_navigation->finishQueuedWork();
}

void AppState::setSelectedTaskRef(const std::optional<TaskRef> &ref)
{
    assignPublished(this, m_selectedTaskRef, ref, &AppState::selectedTaskRefChanged);
}

void AppState::setShowListSwitcher(bool show)
{
    assignPublished(this, m_showListSwitcher, show, &AppState::showListSwitcherChanged);
}

void AppState::setRequestComposerFocusTick(int tick)
{
    assignPublished(
        this, m_requestComposerFocusTick, tick, &AppState::requestComposerFocusTickChanged);
}

void AppState::setRequestSearchFocusTick(int tick)
{
    assignPublished(this, m_requestSearchFocusTick, tick, &AppState::requestSearchFocusTickChanged);
}

std::optional<TaskItem> AppState::selectedTask() const
{
    if (!m_selectedTaskRef)
        return std::nullopt;
    // Looked up by file and line on each call, so the answer follows the tasks published now, not
    // those at selection time.
    return m_navigation->publishedTask(m_selectedTaskRef->fileURL, m_selectedTaskRef->lineIndex);
}

// ---- Tests ----

bool AppState::waitUntilIdleForTesting(std::chrono::milliseconds timeout)
{
    Q_ASSERT(MainThread::isCurrent());
    const QDeadlineTimer deadline(timeout);
    int quietRounds = 0;
    while (!deadline.hasExpired()) {
        // Read before the drains, so that work counted while they run makes this round a busy one.
        const quint64 before = m_work.activity();
        m_services.noteWrites->queue().drain();
        m_services.workQueues->drain();
        m_session->identityReconcileQueue().drain();
        m_navigation->drainForTesting();
        if (VaultIndexer *indexer = m_session->indexer())
            indexer->waitUntilIdleForTesting();
        // Everything posted to the main thread so far runs before this marker.
        bool reached = false;
        MainThread::post(this, [&reached] { reached = true; });
        // Passes of at most 10 ms let the deadline be checked between them; the drains above take
        // no deadline and can overrun it.
        while (!reached && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const bool quiet = m_work.activity() == before && m_work.pending()->load() == 0;
        // A busy round starts the count again: busy, quiet, busy, quiet, quiet gives 0, 1, 0, 1, 2
        // and ends the wait in the fifth.
        quietRounds = quiet ? quietRounds + 1 : 0;
        // Two quiet rounds: nothing that ran in the first one queued more work.
        if (quietRounds >= 2)
            return true;
        if (!quiet && m_work.pending()->load() > 0)
            QThread::yieldCurrentThread();
    }
    // A zero timeout has expired at the first check and gets here without draining anything.
    return false;
}

} // namespace Quorrel
