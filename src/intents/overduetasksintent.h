#pragma once
// "Get Overdue Tasks": the open tasks due, else scheduled, before today. Worker thread.

#include "intents/intentdescriptor.h"
#include "intents/smartlistintent.h"

namespace Quorrel {

class OverdueTasksIntent final : public SmartListIntent {
public:
    explicit OverdueTasksIntent(const IntentServices &services);

    static IntentDescriptor descriptor(const IntentServices &services);
    static Texts answerTexts();

protected:
    QList<TaskItem> select(
        const SmartListReader::Snapshot &snapshot, const DateContext &now) const override;
    Texts texts() const override { return answerTexts(); }
};

} // namespace Quorrel
