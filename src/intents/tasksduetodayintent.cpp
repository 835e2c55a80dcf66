/*
 * Supplies the "due today" selection and its wording to SmartListIntent, along with a descriptor
 * that can create the intent.
 */
#include "intents/tasksduetodayintent.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

TasksDueTodayIntent::TasksDueTodayIntent(const IntentServices &services)
    : SmartListIntent(services)
{
}

IntentDescriptor TasksDueTodayIntent::descriptor(const IntentServices &services)
{
    IntentDescriptor result;
    result.id = u"TasksDueTodayIntent"_s;
    result.title = u"Get Tasks Due Today"_s;
    // Captures services by value, so the factory does not depend on the caller's reference once
    // descriptor has returned.
    result.make = [services] { return std::make_unique<TasksDueTodayIntent>(services); };
    return result;
}

SmartListIntent::Texts TasksDueTodayIntent::answerTexts()
{
    return { { u"Nothing is due today."_s, u"One task is due today"_s, u"%d tasks are due today"_s,
                 QString() },
        u"Due Today"_s, u"Nothing is due today."_s };
}

QList<TaskItem> TasksDueTodayIntent::select(
    const SmartListReader::Snapshot &snapshot, const DateContext &now) const
{
    return SmartListReader::dueTodayTasks(snapshot, now);
}

} // namespace Quorrel
