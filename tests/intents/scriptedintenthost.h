#pragma once
// A caller that answers an action's prompts from a script: each prompt takes the next answer
// of its kind (an empty script declines or gives nothing) and is recorded for the test.
// Thread-safe: actions prompt from worker threads.

#include <mutex>

#include <QList>
#include <QPair>

#include "intents/runtime/intenthost.h"

namespace Quorrel::Test {

class ScriptedIntentHost final : public IntentHost {
public:
    QList<bool> confirmAnswers;
    QList<bool> continueAnswers;
    QList<std::optional<IntentValue>> valueAnswers;

    QList<IntentConfirmation> confirmations;
    QStringList foregroundDialogs;
    // Parameter name and dialog of each value request.
    QList<QPair<QString, QString>> valueRequests;

    bool confirm(const IntentConfirmation &request) override
    {
        const std::lock_guard lock(m_mutex);
        confirmations.append(request);
        return !confirmAnswers.isEmpty() && confirmAnswers.takeFirst();
    }

    bool continueInForeground(const QString &dialog) override
    {
        const std::lock_guard lock(m_mutex);
        foregroundDialogs.append(dialog);
        return !continueAnswers.isEmpty() && continueAnswers.takeFirst();
    }

    std::optional<IntentValue> requestValue(
        const IntentParameter &parameter, const QString &dialog) override
    {
        const std::lock_guard lock(m_mutex);
        valueRequests.append({ parameter.name, dialog });
        return valueAnswers.isEmpty() ? std::nullopt : valueAnswers.takeFirst();
    }

private:
    std::mutex m_mutex;
};

} // namespace Quorrel::Test
