#pragma once
// One run of an action started over the session bus: the caller's side of its prompts. The
// run's worker thread waits in each prompt until the bus caller answers, the run is cancelled
// or the prompt times out; the main thread hands answers in. Thread-safe.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include <QString>

#include "intents/runtime/intenthost.h"

namespace Quorrel {

class BusIntentRun final : public IntentHost {
public:
    struct Prompt {
        enum class Kind { confirm, continueInForeground, needsValue };

        Kind kind = Kind::confirm;
        QString dialog;
        // For confirm.
        IntentConfirmation confirmation;
        // For needsValue.
        IntentParameter parameter;
    };

    // `onPrompt` is called on the worker thread each time the run waits for an answer; it
    // must not block.
    BusIntentRun(const QString &id, const QString &owner, std::chrono::milliseconds promptTimeout,
        std::function<void(const Prompt &)> onPrompt);
    Q_DISABLE_COPY_MOVE(BusIntentRun)

    const QString &id() const { return m_id; }
    // The unique bus name of the caller that started the run.
    const QString &owner() const { return m_owner; }

    // The prompt the run waits at, or none.
    std::optional<Prompt> waitingAt() const;
    // Answers the prompt the run waits at: `accepted` for a yes or no, `value` for a
    // requested value (none gives nothing). False when the run waits at no prompt.
    bool answer(bool accepted, const std::optional<IntentValue> &value = std::nullopt);
    // Declines the prompt the run waits at and every later one.
    void decline();

    bool confirm(const IntentConfirmation &request) override;
    bool continueInForeground(const QString &dialog) override;
    std::optional<IntentValue> requestValue(
        const IntentParameter &parameter, const QString &dialog) override;

private:
    struct Answer {
        bool accepted = false;
        std::optional<IntentValue> value;
    };

    // Waits for the answer to `prompt`; a declined or timed-out prompt answers no.
    Answer ask(const Prompt &prompt);

    const QString m_id;
    const QString m_owner;
    const std::chrono::milliseconds m_promptTimeout;
    const std::function<void(const Prompt &)> m_onPrompt;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Prompt> m_waitingAt;
    std::optional<Answer> m_answer;
    bool m_declined = false;
};

} // namespace Quorrel
