#pragma once
// "Flag Task": a flag is the highest priority. Flagging sets it; unflagging removes only the
// highest priority and leaves any other as it was. Worker thread.

#include <optional>

#include "intents/intentdescriptor.h"
#include "intents/taskchangingintent.h"
#include "model/priority.h"

namespace Quorrel {

class SetFlagIntent final : public TaskChangingIntent {
public:
    explicit SetFlagIntent(const IntentServices &services);

    static IntentDescriptor descriptor(const IntentServices &services);
    // The priority the line gets, from the line as read.
    static std::optional<Priority> newPriority(
        const QString &rawLine, bool isFlagged, const DateContext &context);

protected:
    void readValues(const IntentSession &session) override;
    QString actionWords() const override;
    Answers answers(const QString &title) const override;
    IntentWriteCoordinator::LineMutation mutation(
        const TaskMutation::Resolved &resolved) const override;

private:
    bool m_isFlagged = true;
};

} // namespace Quorrel
