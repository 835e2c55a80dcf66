#pragma once
// What an action sees while it performs: its parameter values and the prompts it may make
// to the caller. Lives for one run on that run's worker thread.

#include <functional>
#include <optional>

#include <QString>

#include "intents/runtime/intentconfirmation.h"
#include "intents/runtime/intentvalue.h"

namespace Quorrel {

class IntentHost;

class IntentSession final {
public:
    IntentSession(const QString &intentId, const IntentValues &values, IntentHost &host);
    Q_DISABLE_COPY_MOVE(IntentSession)

    const QString &intentId() const { return m_intentId; }
    const IntentValues &values() const { return m_values; }
    std::optional<IntentValue> value(const QString &parameter) const;

    // Returns when the user accepts; throws IntentCancelled when they decline.
    void requestConfirmation(const IntentConfirmation &request);
    // Asks the user to go on in the application; when they agree, runs `continuation` on the
    // main thread and returns once it has run. Throws IntentCancelled when they decline.
    // Never call it while holding a queue or lock the main thread may wait for.
    void requestToContinueInForeground(
        const QString &dialog, const std::function<void()> &continuation);
    // Ends the run: the caller is asked for the parameter and the action runs again.
    [[noreturn]] void needsValue(const QString &parameter, const QString &dialog) const;

private:
    const QString m_intentId;
    const IntentValues m_values;
    IntentHost &m_host;
};

} // namespace Quorrel
