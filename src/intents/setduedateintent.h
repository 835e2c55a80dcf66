#pragma once
// "Set Task Due Date": sets a task's due date (the day only) or clears it. Worker thread.

#include <optional>

#include <QDateTime>

#include "intents/intentdescriptor.h"
#include "intents/taskchangingintent.h"

namespace Quorrel {

class SetDueDateIntent final : public TaskChangingIntent {
public:
    explicit SetDueDateIntent(const IntentServices &services);

    static IntentDescriptor descriptor(const IntentServices &services);
    static QString write(const QString &text, int lineIndex,
        const std::optional<QDateTime> &dueDate, const DateContext &context);

protected:
    void readValues(const IntentSession &session) override;
    QString actionWords() const override;
    Answers answers(const QString &title) const override;
    IntentWriteCoordinator::LineMutation mutation(
        const TaskMutation::Resolved &resolved) const override;

private:
    std::optional<QDateTime> m_dueDate;
};

} // namespace Quorrel
