#pragma once
// An action that changes one existing task, driven by its TaskChange row: read the value,
// check the vault, find and confirm the task's line, rewrite it through the write
// coordinator, and answer with one of two sentences built from the line as read. Worker
// thread.

#include "intents/actions/taskchange.h"
#include "intents/runtime/intent.h"
#include "intents/runtime/intentservices.h"

namespace Quorrel {

class TaskChangingIntent final : public Intent {
public:
    TaskChangingIntent(const TaskChange &change, const IntentServices &services);

    // The "task" parameter every row takes.
    static IntentParameter taskParameter();

    IntentResult perform(IntentSession &session) override;

private:
    const TaskChange m_change;
    const IntentServices m_services;
};

} // namespace Quorrel
