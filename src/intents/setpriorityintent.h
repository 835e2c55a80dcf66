/*
 * Declares the priority action as a set of hooks for TaskChangingIntent, whose final perform()
 * decides when they run. The static write() can be used without an instance.
 */
#pragma once
// "Set Task Priority": sets a task's priority or removes it. Worker thread.

#include <optional>

#include "intents/intentdescriptor.h"
#include "intents/taskchangingintent.h"
#include "model/priority.h"

namespace Quorrel {

class SetPriorityIntent final : public TaskChangingIntent {
public:
    explicit SetPriorityIntent(const IntentServices &services);

    static IntentDescriptor descriptor(const IntentServices &services);
    // An empty priority removes the one on the line. The result is the text after the change.
    static QString write(const QString &text, int lineIndex,
        const std::optional<Priority> &priority, const DateContext &context);
    // "lowest" … "highest".
    static QString caseName(Priority priority);

protected:
    void readValues(const IntentSession &session) override;
    QString actionWords() const override;
    Answers answers(const QString &title) const override;
    IntentWriteCoordinator::LineMutation mutation(
        const TaskMutation::Resolved &resolved) const override;

private:
    // Empty until readValues() finds a value; a run that leaves it empty clears the priority.
    std::optional<Priority> m_priority;
};

} // namespace Quorrel
