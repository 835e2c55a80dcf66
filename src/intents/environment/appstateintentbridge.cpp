/*
 * Answers the actions by forwarding to the session, navigation and edits of one AppState, and
 * keeps no copy of their data. The state is held by reference, so it must outlive the bridge.
 */
#include "intents/environment/appstateintentbridge.h"

#include "app/appstate.h"
#include "app/editpipeline.h"
#include "app/intentcontext.h"
#include "app/listnavigation.h"
#include "app/vaultsession.h"
#include "vault/indexing/vaultindexer.h"

namespace Quorrel {

AppStateIntentBridge::AppStateIntentBridge(AppState &state, std::function<void()> activate)
    : m_state(state)
    , m_activate(std::move(activate))
{
}

std::optional<Vault> AppStateIntentBridge::selectedVault() const
{
    return m_state.session().selectedVault();
}

QList<QUrl> AppStateIntentBridge::taskFileURLs() const
{
    return m_state.navigation().tasksByFile().keys();
}

TasksByFile AppStateIntentBridge::tasksByFile() const
{
    return m_state.navigation().tasksByFile();
}

void AppStateIntentBridge::setSelectedTaskRef(const std::optional<TaskRef> &ref)
{
    m_state.setSelectedTaskRef(ref);
}

void AppStateIntentBridge::activateApp()
{
    // An empty callback makes this a no-op; calling an empty std::function would throw.
    if (m_activate)
        m_activate();
}

ParserSettings AppStateIntentBridge::parserSettings() const
{
    return m_state.session().parserSettings();
}

DailyNoteResolver::Source AppStateIntentBridge::dailyNoteSource(const Vault &vault) const
{
    return m_state.session().dailyNoteSource(vault);
}

void AppStateIntentBridge::reparse(const QUrl &file)
{
    // The indexer is fetched on each call, not stored. Without one the request is dropped, not
    // kept for later.
    if (VaultIndexer *indexer = m_state.session().indexer())
        indexer->reparse({ file });
}

void AppStateIntentBridge::donateCreateTask()
{
    m_state.edits().donateIntent(IntentDonor::Intent::CreateTask, QStringLiteral("capture"));
}

bool AppStateIntentBridge::isInitialScanComplete() const
{
    return m_state.session().initialScan().isInitialScanComplete();
}

void AppStateIntentBridge::setInitialScanComplete()
{
    m_state.session().initialScan().setInitialScanComplete(true);
}

QMetaObject::Connection AppStateIntentBridge::observeInitialScanDidComplete(
    std::function<void()> observer)
{
    IntentContext &center = m_state.session().initialScan();
    // The context object is the sender itself: the observer runs on the thread that object lives
    // in, even when the signal is emitted from another thread, and the connection ends with the
    // object.
    return QObject::connect(&center, &IntentContext::initialScanDidComplete, &center,
        [observer = std::move(observer)] { observer(); });
}

} // namespace Quorrel
