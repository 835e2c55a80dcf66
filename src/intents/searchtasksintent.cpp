/*
 * Finds open tasks that match a text and supplies the words of the answer. The base class's
 * perform() drives it: readValues() stores the trimmed search text, select() filters the snapshot
 * with it, and texts() builds the answer from it. readValues() must therefore run before the other
 * two.
 */
#include "intents/searchtasksintent.h"

#include "app/appstate.h"
#include "app/listqueries.h"
#include "intents/intentsession.h"
#include "model/text.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

const QString parameterName = u"searchText"_s;
const QString requestDialog = u"What should I look for?"_s;

} // namespace

SearchTasksIntent::SearchTasksIntent(const IntentServices &services)
    : SmartListIntent(services)
{
}

IntentDescriptor SearchTasksIntent::descriptor(const IntentServices &services)
{
    IntentDescriptor result;
    result.id = u"SearchTasksIntent"_s;
    result.title = u"Search Tasks"_s;
    result.parameters = { { parameterName, IntentValue::Type::text, u"Search Text"_s, std::nullopt,
        requestDialog, false } };
    // The lambda holds its own copy of the services, so the factory does not depend on the
    // caller's reference staying alive.
    result.make = [services] { return std::make_unique<SearchTasksIntent>(services); };
    return result;
}

SmartListIntent::Texts SearchTasksIntent::answerTexts(const QString &searchText)
{
    // The text after the count is passed apart from the "%d" piece, so a search for "50%d" cannot
    // add a second placeholder to it.
    return { { u"No tasks mention "_s + searchText + u'.', u"One task mentions "_s + searchText,
                 u"%d tasks mention "_s, searchText },
        u"Tasks matching “"_s + searchText + u"”"_s,
        u"No tasks mention “"_s + searchText + u"”."_s };
}

void SearchTasksIntent::readValues(IntentSession &session)
{
    // An absent value becomes empty text, and a value of only white space trims to the same, so
    // both lead to the question below.
    m_searchText = Text::trimmedWithLineBreaks(
        session.value(parameterName).value_or(IntentValue::text({})).toText());
    if (m_searchText.isEmpty())
        session.needsValue(parameterName, requestDialog);
}

QList<TaskItem> SearchTasksIntent::select(
    const SmartListReader::Snapshot &snapshot, const DateContext &) const
{
    return ListQueries::filterTasks(
        SmartListReader::openTasks(snapshot), m_searchText, std::nullopt);
}

} // namespace Quorrel
