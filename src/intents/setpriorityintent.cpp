/*
 * Sets or removes the priority of one task line. readValues() stores the choice, answers() words
 * it, and mutation() wraps it for the write coordinator, all called in that order by the base
 * class's perform(). An empty m_priority stands for removal throughout.
 */
#include "intents/setpriorityintent.h"

#include "intents/intentsession.h"
#include "model/taskwriter.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

SetPriorityIntent::SetPriorityIntent(const IntentServices &services)
    : TaskChangingIntent(services)
{
}

IntentDescriptor SetPriorityIntent::descriptor(const IntentServices &services)
{
    IntentDescriptor result;
    result.id = u"SetPriorityIntent"_s;
    result.title = u"Set Task Priority"_s;
    result.parameters = { taskParameter(),
        { u"priority"_s, IntentValue::Type::priority, u"Priority"_s, std::nullopt, QString(),
            true } };
    result.parameterSummary = u"Set priority of <task> to <priority>"_s;
    result.make = [services] { return std::make_unique<SetPriorityIntent>(services); };
    return result;
}

// Static and free of member state, because SetFlagIntent::mutation() also writes through it with a
// priority of its own.
QString SetPriorityIntent::write(const QString &text, int lineIndex,
    const std::optional<Priority> &priority, const DateContext &context)
{
    return TaskWriter::setPriority(text, lineIndex, priority, context);
}

QString SetPriorityIntent::caseName(Priority priority)
{
    // These words go straight into the spoken answer, as in "Set “Buy milk” to high priority.", so
    // changing one changes what the user hears.
    switch (priority.level()) {
    case Priority::lowest:
        return u"lowest"_s;
    case Priority::low:
        return u"low"_s;
    case Priority::medium:
        return u"medium"_s;
    case Priority::high:
        return u"high"_s;
    case Priority::highest:
        return u"highest"_s;
    }
    // A level outside the five cases gives an empty name.
    return {};
}

void SetPriorityIntent::readValues(const IntentSession &session)
{
    // Without a value m_priority stays empty, and the run then clears the task's priority instead
    // of failing.
    if (const std::optional<IntentValue> value = session.value(u"priority"_s))
        m_priority = value->toPriority();
}

QString SetPriorityIntent::actionWords() const
{
    return u"Change the priority of"_s;
}

TaskChangingIntent::Answers SetPriorityIntent::answers(const QString &title) const
{
    const QString unchanged = u"“"_s + title + u"” already had that priority."_s;
    // Must be tested before caseName() below, which dereferences the optional.
    if (!m_priority)
        return { u"Cleared the priority on “"_s + title + u"”."_s, unchanged };
    return { u"Set “"_s + title + u"” to "_s + caseName(*m_priority) + u" priority."_s, unchanged };
}

IntentWriteCoordinator::LineMutation SetPriorityIntent::mutation(
    const TaskMutation::Resolved &) const
{
    // The closure gets copies of the priority and the context, so it needs nothing from this
    // object when the writer calls it.
    const std::optional<Priority> priority = m_priority;
    const DateContext context = now();
    return [priority, context](const QString &text, int lineIndex) {
        return write(text, lineIndex, priority, context);
    };
}

} // namespace Quorrel
