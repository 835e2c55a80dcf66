#pragma once
// The running program's actions: the application state as they see it, their environment and
// write coordinator, the catalogue of every action and the runner that performs them on a
// pool of its own, made once in main(). Main thread (the runner works on its pool).

#include <functional>
#include <memory>

#include <QThreadPool>

#include "intents/environment/appstateintentbridge.h"
#include "intents/environment/intentenvironment.h"
#include "intents/environment/intentwritecoordinator.h"
#include "intents/runtime/intentcatalogue.h"
#include "intents/runtime/intentrunner.h"

namespace Quorrel {

class AppState;
class Clock;
class FolderAccessManager;
class NoteWriteQueue;
class SafeFileWriter;

class ProcessIntents final {
public:
    // Every run may wait at a prompt on a thread of the pool; the bus admits this many.
    static constexpr int maxRuns = 16;

    // `activate` brings the main window forward. All must outlive the object.
    ProcessIntents(AppState &state, FolderAccessManager &access, TaskIdentityStore &store,
        const SafeFileWriter &noteFiles, NoteWriteQueue &noteWrites, const Clock &clock,
        std::function<void()> activate);
    ~ProcessIntents();
    Q_DISABLE_COPY_MOVE(ProcessIntents)

    const IntentCatalogue &catalogue() const { return m_catalogue; }
    IntentRunner &runner() { return m_runner; }
    IntentEnvironment &environment() { return m_environment; }
    QThreadPool &pool() { return m_pool; }
    // Where the entity queries run, apart from the runs that may wait at prompts.
    QThreadPool &queryPool() { return m_queryPool; }
    const Clock &clock() const { return m_clock; }

private:
    const Clock &m_clock;
    AppStateIntentBridge m_bridge;
    IntentEnvironment m_environment;
    IntentWriteCoordinator m_writer;
    IntentCatalogue m_catalogue;
    QThreadPool m_pool;
    QThreadPool m_queryPool;
    IntentRunner m_runner;
};

} // namespace Quorrel
