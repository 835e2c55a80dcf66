/*
 * Changes or clears the due date on one task line. The base class's perform() first has
 * readValues() store the date, then builds both possible answers, and last runs the mutation,
 * which hands the line to write(). An empty m_dueDate means "clear" all along this path.
 */
#include "intents/setduedateintent.h"

#include "intents/intentsession.h"
#include "model/ldmldateformatter.h"
#include "model/taskline.h"
#include "model/taskwriter.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

SetDueDateIntent::SetDueDateIntent(const IntentServices &services)
    : TaskChangingIntent(services)
{
}

IntentDescriptor SetDueDateIntent::descriptor(const IntentServices &services)
{
    IntentDescriptor result;
    result.id = u"SetDueDateIntent"_s;
    result.title = u"Set Task Due Date"_s;
    result.parameters = { taskParameter(),
        { u"dueDate"_s, IntentValue::Type::dateTime, u"Due Date"_s, std::nullopt, QString(),
            true } };
    result.parameterSummary = u"Set due date of <task> to <dueDate>"_s;
    result.make = [services] { return std::make_unique<SetDueDateIntent>(services); };
    return result;
}

QString SetDueDateIntent::write(const QString &text, int lineIndex,
    const std::optional<QDateTime> &dueDate, const DateContext &context)
{
    // The note holds a day: the time of day is dropped, the day taken in the user's zone.
    std::optional<QDateTime> day;
    // The conversion to the zone must come before date() is taken. For example, 23:30 UTC on 9
    // March, in a zone two hours ahead, is 01:30 on 10 March, so the result is 10 March at 00:00.
    if (dueDate)
        day = QDateTime(dueDate->toTimeZone(context.zone).date(), QTime(0, 0), context.zone);
    // With no date given, day is still empty here and setDue() receives an empty optional.
    return TaskWriter::update(
        text, lineIndex, [day](TaskLine &line) { line.setDue(day); }, context);
}

void SetDueDateIntent::readValues(const IntentSession &session)
{
    if (const std::optional<IntentValue> value = session.value(u"dueDate"_s))
        m_dueDate = value->toDateTime();
}

QString SetDueDateIntent::actionWords() const
{
    return u"Change the due date of"_s;
}

TaskChangingIntent::Answers SetDueDateIntent::answers(const QString &title) const
{
    const QString unchanged = u"“"_s + title + u"” already had that due date."_s;
    if (!m_dueDate)
        return { u"Cleared the due date on “"_s + title + u"”."_s, unchanged };
    // Formatted in the context's zone, the same one write() takes the day from, so the answer
    // names the day that is written.
    const QString date = LdmlDateFormatter::formatLongDate({ *m_dueDate, now().zone });
    return { u"Set “"_s + title + u"” due "_s + date + u'.', unchanged };
}

IntentWriteCoordinator::LineMutation SetDueDateIntent::mutation(
    const TaskMutation::Resolved &) const
{
    // The closure captures copies of the date and context rather than this, so it does not depend
    // on the action's lifetime.
    const std::optional<QDateTime> dueDate = m_dueDate;
    const DateContext context = now();
    return [dueDate, context](const QString &text, int lineIndex) {
        return write(text, lineIndex, dueDate, context);
    };
}

} // namespace Quorrel
