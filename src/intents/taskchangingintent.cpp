/*
 * Carries one change to a task from the session's values to the spoken answer. perform() fixes the
 * order, and subclasses fill in the values, the wording and the line mutation. Values are read
 * first because actionWords(), answers() and mutation() depend on them.
 */
#include "intents/taskchangingintent.h"

#include "identity/taskidentitystore.h"
#include "intents/intentenvironment.h"
#include "intents/intentsession.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

TaskChangingIntent::TaskChangingIntent(const IntentServices &services)
    : m_services(services)
{
}

IntentParameter TaskChangingIntent::taskParameter()
{
    return { u"task"_s, IntentValue::Type::taskEntity, u"Task"_s, std::nullopt, QString(), false };
}

QList<IntentParameter> TaskChangingIntent::makeTaskAndToggleParameters(
    const QString &name, const QString &title)
{
    return { taskParameter(),
        { name, IntentValue::Type::flag, title, IntentValue::flag(true), QString(), false } };
}

DateContext TaskChangingIntent::now() const
{
    return m_services.environment->clock().context();
}

IntentResult TaskChangingIntent::perform(IntentSession &session)
{
    readValues(session);
    // A missing task becomes an empty id, which is passed on to resolveConfirmed() like any other.
    const QString taskId
        = session.value(u"task"_s).value_or(IntentValue::taskEntity({})).entityId();
    IntentEnvironment &environment = *m_services.environment;
    const VaultContext context = environment.resolveVaultContext(session);
    const TaskMutation::Resolved resolved = TaskMutation::resolveConfirmed(
        session, taskId, context, *m_services.identityStore, environment, actionWords());
    // Both answers are made before the write, since only its outcome tells which one applies.
    const Answers answer = answers(TaskIdentityStore::checkboxBody(resolved.fresh.rawLine));
    const IntentWriteCoordinator::Outcome outcome = m_services.writer->writeTaskLine(
        resolved.location, resolved.context, resolved.confirmedFuzzy, mutation(resolved));
    // Every outcome other than changed gets the "unchanged" sentence.
    return { outcome == IntentWriteCoordinator::Outcome::changed ? answer.changed
                                                                 : answer.unchanged,
        {}, std::nullopt };
}

} // namespace Quorrel
