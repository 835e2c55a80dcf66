/*
 * Runs a question action without knowing which question it is: the query row supplies the
 * selection and the texts, SmartListReader the data and the sentence. One snapshot serves both the
 * selection and the conversion to entities, so the two agree on the vault root and the scan's
 * readiness. answer() builds the dialog, the values and the snippet from a single entity list.
 */
#include "intents/actions/smartlistintent.h"

#include "intents/actions/taskanswersnippetview.h"
#include "intents/environment/intentenvironment.h"
#include "intents/runtime/intentsession.h"
#include "model/text.h"

namespace Quorrel {

SmartListIntent::SmartListIntent(const SmartListQuery &query, const IntentServices &services)
    : m_query(query)
    , m_services(services)
{
}

QString SmartListIntent::readText(IntentSession &session) const
{
    if (!m_query.textParameter)
        return {};
    const IntentParameter &parameter = *m_query.textParameter;
    const QString text = Text::trimmedWithLineBreaks(
        session.value(parameter.name).value_or(IntentValue::text({})).toText());
    // A text of spaces alone is trimmed to nothing and is asked for as well. The request ends the
    // run, so the return below always has a text to give.
    if (text.isEmpty())
        session.needsValue(parameter.name, parameter.requestDialog);
    return text;
}

IntentResult SmartListIntent::perform(IntentSession &session)
{
    IntentEnvironment &environment = *m_services.environment;
    // The returned context is dropped: the call is made for its check, which has to come before
    // the user is asked for a text.
    environment.resolveVaultContext(session);
    const QString text = readText(session);
    const SmartListReader::Snapshot snapshot = SmartListReader::loadSnapshot(environment);
    const QList<TaskItem> tasks = m_query.select(snapshot, environment.clock().context(), text);
    return answer(
        SmartListReader::entities(tasks, snapshot, *m_services.identityStore), m_query.texts(text));
}

IntentResult SmartListIntent::answer(
    const QList<TaskEntity> &entities, const SmartListQuery::Texts &texts)
{
    IntentResult result;
    result.dialog = SmartListReader::spokenSummary(entities, texts.answers);
    for (const TaskEntity &entity : entities) {
        IntentValue value = IntentValue::taskEntity(entity.id);
        value.setEntity(QVariant::fromValue(entity));
        result.entities.append(value);
    }
    result.snippet = TaskAnswerSnippetView { texts.heading, entities, texts.emptyMessage }.text();
    return result;
}

} // namespace Quorrel
