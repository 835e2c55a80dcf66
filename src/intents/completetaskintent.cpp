/*
 * Supplies what is particular to completing or reopening a task: the toggle, the wording and the
 * edit. readValues() keeps the toggle in a member that actionWords(), answers() and mutation()
 * read, so it has to run before them. write() is static and gets everything as arguments, so the
 * edit uses no state of the object.
 */
#include "intents/completetaskintent.h"

#include "intents/intentsession.h"
#include "model/taskline.h"
#include "model/taskwriter.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

CompleteTaskIntent::CompleteTaskIntent(const IntentServices &services)
    : TaskChangingIntent(services)
{
}

IntentDescriptor CompleteTaskIntent::descriptor(const IntentServices &services)
{
    IntentDescriptor result;
    result.id = u"CompleteTaskIntent"_s;
    result.title = u"Mark Task Complete"_s;
    result.parameters = makeTaskAndToggleParameters(u"isCompleted"_s, u"Completed"_s);
    result.parameterSummary = u"Set <task> completed to <isCompleted>"_s;
    result.make = [services] { return std::make_unique<CompleteTaskIntent>(services); };
    return result;
}

QString CompleteTaskIntent::write(
    const QString &text, int lineIndex, bool isCompleted, const DateContext &context)
{
    if (isCompleted) {
        const QStringList lines = text.split(u'\n');
        // An index outside the text skips the parse, where at() would be out of range, and goes on
        // to setStatus(). A text of two lines lets 0 and 1 through.
        if (lineIndex >= 0 && lineIndex < lines.size()) {
            const std::optional<TaskLine> line = TaskLine::parse(lines.at(lineIndex), context);
            // A finished task is kept out, so completing a recurring task that is already done
            // goes to setStatus() and does not run its recurrence again.
            if (line && !line->status.isFinished() && line->recurrence)
                return TaskWriter::completeRecurring(text, lineIndex, context);
        }
    }
    return TaskWriter::setStatus(
        text, lineIndex, TaskStatus(isCompleted ? TaskStatus::done : TaskStatus::open), context);
}

void CompleteTaskIntent::readValues(const IntentSession &session)
{
    // A caller that gives no value completes the task.
    m_isCompleted = session.value(u"isCompleted"_s).value_or(IntentValue::flag(true)).toFlag();
}

QString CompleteTaskIntent::actionWords() const
{
    return m_isCompleted ? u"Complete"_s : u"Reopen"_s;
}

TaskChangingIntent::Answers CompleteTaskIntent::answers(const QString &title) const
{
    if (m_isCompleted)
        return { u"Completed “"_s + title + u"”."_s, u"“"_s + title + u"” was already done."_s };
    return { u"Marked “"_s + title + u"” as not done."_s,
        u"“"_s + title + u"” was already open."_s };
}

IntentWriteCoordinator::LineMutation CompleteTaskIntent::mutation(
    const TaskMutation::Resolved &) const
{
    // The flag and the date are copied into the closure in place of this, so it can outlive the
    // object, and each call of it works with the same date.
    const bool isCompleted = m_isCompleted;
    const DateContext context = now();
    return [isCompleted, context](const QString &text, int lineIndex) {
        return write(text, lineIndex, isCompleted, context);
    };
}

} // namespace Quorrel
