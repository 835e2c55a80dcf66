#pragma once
// "Mark Task Complete": completes a task (its next occurrence added for a recurring one) or
// reopens it. Worker thread.

#include "intents/intentdescriptor.h"
#include "intents/taskchangingintent.h"

namespace Quorrel {

class CompleteTaskIntent final : public TaskChangingIntent {
public:
    explicit CompleteTaskIntent(const IntentServices &services);

    static IntentDescriptor descriptor(const IntentServices &services);
    // Completes (a recurring open task through its next occurrence) or reopens the line.
    static QString write(
        const QString &text, int lineIndex, bool isCompleted, const DateContext &context);

protected:
    void readValues(const IntentSession &session) override;
    QString actionWords() const override;
    Answers answers(const QString &title) const override;
    IntentWriteCoordinator::LineMutation mutation(
        const TaskMutation::Resolved &resolved) const override;

private:
    bool m_isCompleted = true;
};

} // namespace Quorrel
