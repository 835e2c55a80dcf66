/*
 * Opening a task has two halves: the line is looked up first, and only then are the selection and
 * the window changed, in one step on the main thread. perform() merely unwraps the task id for
 * open(), which is static and takes no session, so code outside an action can call it too.
 */
#include "intents/actions/opentaskintent.h"

#include "identity/taskidentitystore.h"
#include "intents/actions/taskmutation.h"
#include "intents/environment/intentappstate.h"
#include "intents/environment/intentenvironment.h"
#include "intents/runtime/intentsession.h"
#include "platform/threads/mainthread.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

const QString targetName = u"target"_s;

} // namespace

OpenTaskIntent::OpenTaskIntent(const IntentServices &services)
    : m_services(services)
{
}

IntentDescriptor OpenTaskIntent::descriptor(const IntentServices &services)
{
    IntentDescriptor result;
    result.id = u"OpenTaskIntent"_s;
    result.title = u"Open Task"_s;
    result.parameters = { { targetName, IntentValue::Type::taskEntity, u"Task"_s, std::nullopt,
        u"Which task?"_s, false } };
    // The services are captured by value, so the factory does not depend on the reference passed
    // in.
    result.make = [services] { return std::make_unique<OpenTaskIntent>(services); };
    return result;
}

void OpenTaskIntent::open(
    IntentEnvironment &environment, TaskIdentityStore &store, const QString &taskId)
{
    const VaultContext context = environment.requireVault();
    const FreshTaskLine fresh = TaskMutation::readAgain(taskId, context, store, environment);

    // Stays empty for a changed line and is still passed on below, so an earlier selection is
    // cleared rather than left on another task.
    std::optional<TaskRef> selection;
    // Opening changes nothing, so a guessed match needs no confirmation; a changed line may
    // no longer be the task at all.
    if (fresh.driftReason.kind != FreshTaskLine::DriftReason::Kind::contentChanged)
        selection = TaskRef { fresh.fileURL, fresh.lineIndex };
    MainThread::run([&] {
        environment.app().setSelectedTaskRef(selection);
        environment.activateApp();
    });
}

IntentResult OpenTaskIntent::perform(IntentSession &session)
{
    // A missing parameter becomes an entity with an empty id and goes through the same lookup as
    // any other id.
    const QString taskId
        = session.value(targetName).value_or(IntentValue::taskEntity({})).entityId();
    open(*m_services.environment, *m_services.identityStore, taskId);
    return {};
}

} // namespace Quorrel
