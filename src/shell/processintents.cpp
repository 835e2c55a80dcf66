#include "shell/processintents.h"

#include "identity/taskidentitystore.h"
#include "intents/actions/actiontable.h"
#include "intents/actions/createtaskintent.h"
#include "intents/actions/opentaskintent.h"
#include "intents/runtime/intentservices.h"

namespace Quorrel {

ProcessIntents::ProcessIntents(AppState &state, FolderAccessManager &access,
    TaskIdentityStore &store, const SafeFileWriter &noteFiles, NoteWriteQueue &noteWrites,
    const Clock &clock, std::function<void()> activate)
    : m_clock(clock)
    , m_bridge(state, std::move(activate))
    , m_environment(m_bridge, access, clock, noteFiles, noteWrites)
    , m_writer(m_environment, store)
    , m_runner(m_catalogue, m_pool)
{
    // One more thread than runs, so a run never waits for a thread held by a waiting prompt.
    m_pool.setMaxThreadCount(maxRuns + 1);
    m_queryPool.setMaxThreadCount(4);
    const IntentServices services { &m_environment, &store, &m_writer };
    m_catalogue.add(CreateTaskIntent::descriptor(services));
    for (const IntentDescriptor &descriptor : ActionTable::descriptors(services))
        m_catalogue.add(descriptor);
    m_catalogue.add(OpenTaskIntent::descriptor(services));

    // An id is handed to the action as given: only the action can tell a missing vault, a
    // task whose note is gone or a path outside the vault apart, and say so in its own words.
    const auto asGiven = [](const QString &id) -> std::optional<QVariant> { return QVariant(id); };
    m_runner.setEntityResolver(IntentValue::Type::taskEntity, asGiven);
    m_runner.setEntityResolver(IntentValue::Type::listEntity, asGiven);
}

ProcessIntents::~ProcessIntents()
{
    m_pool.waitForDone();
    m_queryPool.waitForDone();
}

} // namespace Quorrel
