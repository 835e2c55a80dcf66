/*
 * Treats a flag as a priority and leaves the writing to SetPriorityIntent::write(). readValues()
 * stores the wanted state, which picks the wording and the answers. mutation() then turns that
 * state and the resolved line into the priority to write.
 */
#include "intents/setflagintent.h"

#include "intents/intentsession.h"
#include "intents/setpriorityintent.h"
#include "model/taskline.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

SetFlagIntent::SetFlagIntent(const IntentServices &services)
    : TaskChangingIntent(services)
{
}

IntentDescriptor SetFlagIntent::descriptor(const IntentServices &services)
{
    IntentDescriptor result;
    result.id = u"SetFlagIntent"_s;
    result.title = u"Flag Task"_s;
    result.parameters = makeTaskAndToggleParameters(u"isFlagged"_s, u"Flagged"_s);
    result.parameterSummary = u"Set <task> flagged to <isFlagged>"_s;
    result.make = [services] { return std::make_unique<SetFlagIntent>(services); };
    return result;
}

std::optional<Priority> SetFlagIntent::newPriority(
    const QString &rawLine, bool isFlagged, const DateContext &context)
{
    if (isFlagged)
        return Priority::highest;
    const std::optional<TaskLine> line = TaskLine::parse(rawLine, context);
    // Empty means the line ends up with no priority. Unflagging a highest line gives empty, while
    // a high line gives high again, so its own priority survives. A line that does not parse also
    // gives empty.
    if (!line || line->priority == Priority::highest)
        return std::nullopt;
    return line->priority;
}

void SetFlagIntent::readValues(const IntentSession &session)
{
    // A run that names no value flags the task, in line with the parameter's default of true.
    m_isFlagged = session.value(u"isFlagged"_s).value_or(IntentValue::flag(true)).toFlag();
}

QString SetFlagIntent::actionWords() const
{
    return m_isFlagged ? u"Flag"_s : u"Unflag"_s;
}

TaskChangingIntent::Answers SetFlagIntent::answers(const QString &title) const
{
    if (m_isFlagged)
        return { u"Flagged “"_s + title + u"”."_s, u"“"_s + title + u"” was already flagged."_s };
    return { u"Unflagged “"_s + title + u"”."_s, u"“"_s + title + u"” wasn't flagged."_s };
}

IntentWriteCoordinator::LineMutation SetFlagIntent::mutation(
    const TaskMutation::Resolved &resolved) const
{
    const DateContext context = now();
    // Worked out once from the line as resolved, before the write starts. The closure carries the
    // finished priority and does not look at the text again to choose it.
    const std::optional<Priority> priority
        = newPriority(resolved.fresh.rawLine, m_isFlagged, context);
    return [priority, context](const QString &text, int lineIndex) {
        return SetPriorityIntent::write(text, lineIndex, priority, context);
    };
}

} // namespace Quorrel
