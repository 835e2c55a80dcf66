/*
 * Runs a question about tasks from start to finish and turns the selection into an answer.
 * perform() fixes the order of the steps, and subclasses supply only the values, the selection and
 * the texts. answer() is static and works from its arguments alone.
 */
#include "intents/smartlistintent.h"

#include "intents/intentenvironment.h"

namespace Quorrel {

SmartListIntent::SmartListIntent(const IntentServices &services)
    : m_services(services)
{
}

IntentResult SmartListIntent::perform(IntentSession &session)
{
    IntentEnvironment &environment = *m_services.environment;
    environment.resolveVaultContext(session);
    readValues(session);
    // The selection and the entities below both use this one snapshot, so they describe the same
    // state.
    const SmartListReader::Snapshot snapshot = SmartListReader::loadSnapshot(environment);
    const QList<TaskItem> tasks = select(snapshot, environment.clock().context());
    return answer(SmartListReader::entities(tasks, snapshot, *m_services.identityStore), texts());
}

IntentResult SmartListIntent::answer(const QList<TaskEntity> &entities, const Texts &texts)
{
    IntentResult result;
    result.dialog = SmartListReader::spokenSummary(entities, texts.answers);
    for (const TaskEntity &entity : entities) {
        IntentValue value = IntentValue::taskEntity(entity.id);
        // The value carries the full entity beside its id.
        value.setEntity(QVariant::fromValue(entity));
        result.entities.append(value);
    }
    result.snippet = TaskAnswerSnippetView { texts.heading, entities, texts.emptyMessage }.text();
    return result;
}

} // namespace Quorrel
