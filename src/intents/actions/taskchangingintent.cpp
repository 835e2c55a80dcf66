/*
 * Runs every row of the table through the same steps and leaves the wording and the edit to the
 * row's functions. The value is read first because the confirmation question already names the
 * change. The line read by TaskMutation feeds both the answers and the edit, and the coordinator's
 * outcome picks between the two prepared answers.
 */
#include "intents/actions/taskchangingintent.h"

#include "identity/taskidentitystore.h"
#include "intents/actions/taskmutation.h"
#include "intents/environment/intentenvironment.h"
#include "intents/environment/intentwritecoordinator.h"
#include "intents/runtime/intentsession.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

TaskChangingIntent::TaskChangingIntent(const TaskChange &change, const IntentServices &services)
    : m_change(change)
    , m_services(services)
{
}

IntentParameter TaskChangingIntent::taskParameter()
{
    return { u"task"_s, IntentValue::Type::taskEntity, u"Task"_s, std::nullopt, QString(), false };
}

IntentResult TaskChangingIntent::perform(IntentSession &session)
{
    std::optional<IntentValue> value = session.value(m_change.valueParameter.name);
    if (!value)
        value = m_change.valueParameter.defaultValue;
    const QString taskId
        = session.value(u"task"_s).value_or(IntentValue::taskEntity({})).entityId();
    IntentEnvironment &environment = *m_services.environment;
    const VaultContext context = environment.resolveVaultContext(session);
    const TaskMutation::Resolved resolved = TaskMutation::resolveConfirmed(session, taskId, context,
        *m_services.identityStore, environment, m_change.actionWords(value));
    // One reading of the clock serves the answers and the edit, so a run across midnight uses the
    // same day in both.
    const DateContext now = environment.clock().context();
    // Prepared before the write, from the line as it was read, so the title is the one the task
    // had before the edit.
    const TaskChange::Answers answer
        = m_change.answers(value, TaskIdentityStore::checkboxBody(resolved.fresh.rawLine), now);
    const auto edit = m_change.edit;
    const QString lineAsRead = resolved.fresh.rawLine;
    // The closure holds copies and not this, so it depends on no local variable here. The line
    // index is the one the coordinator passes in, not the one found while resolving.
    const IntentWriteCoordinator::Outcome outcome = m_services.writer->writeTaskLine(
        resolved.location, resolved.context, resolved.confirmedFuzzy,
        [edit, value, lineAsRead, now](const QString &text, int lineIndex) {
            return edit(text, lineIndex, value, lineAsRead, now);
        });
    return { outcome == IntentWriteCoordinator::Outcome::changed ? answer.changed
                                                                 : answer.unchanged,
        {}, std::nullopt };
}

} // namespace Quorrel
