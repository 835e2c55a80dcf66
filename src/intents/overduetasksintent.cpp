/*
 * Supplies the shared smart-list intent with what is particular to overdue tasks: the selection,
 * left to SmartListReader, and the sentences for none, one or many.
 */
#include "intents/overduetasksintent.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

OverdueTasksIntent::OverdueTasksIntent(const IntentServices &services)
    : SmartListIntent(services)
{
}

IntentDescriptor OverdueTasksIntent::descriptor(const IntentServices &services)
{
    IntentDescriptor result;
    result.id = u"OverdueTasksIntent"_s;
    result.title = u"Get Overdue Tasks"_s;
    // The capture is a copy, so the factory works after the argument is gone, but the services it
    // points to must still exist.
    result.make = [services] { return std::make_unique<OverdueTasksIntent>(services); };
    return result;
}

SmartListIntent::Texts OverdueTasksIntent::answerTexts()
{
    return { { u"Nothing is overdue. You're all caught up."_s, u"One task is overdue"_s,
                 u"%d tasks are overdue"_s, QString() },
        u"Overdue"_s, u"Nothing is overdue."_s };
}

QList<TaskItem> OverdueTasksIntent::select(
    const SmartListReader::Snapshot &snapshot, const DateContext &now) const
{
    return SmartListReader::overdueTasks(snapshot, now);
}

} // namespace Quorrel
