#pragma once
// "Get Tasks Due Today": the open tasks due or scheduled today, and the undated ones of
// today's daily note. Worker thread.

#include "intents/intentdescriptor.h"
#include "intents/smartlistintent.h"

namespace Quorrel {

class TasksDueTodayIntent final : public SmartListIntent {
public:
    explicit TasksDueTodayIntent(const IntentServices &services);

    static IntentDescriptor descriptor(const IntentServices &services);
    static Texts answerTexts();

protected:
    QList<TaskItem> select(
        const SmartListReader::Snapshot &snapshot, const DateContext &now) const override;
    Texts texts() const override { return answerTexts(); }
};

} // namespace Quorrel
