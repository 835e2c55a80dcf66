#pragma once
// The caller's side of a run: it answers the prompts an action makes. Called on the run's
// worker thread, which waits for the answer; an implementation may block there but must not
// need that thread to answer.

#include <optional>

#include <QString>

#include "intents/runtime/intentconfirmation.h"
#include "intents/runtime/intentparameter.h"
#include "intents/runtime/intentvalue.h"

namespace Quorrel {

class IntentHost {
public:
    virtual ~IntentHost() = default;

    // True when the user accepts.
    virtual bool confirm(const IntentConfirmation &request) = 0;
    // True when the user agrees to go on in the application.
    virtual bool continueInForeground(const QString &dialog) = 0;
    // The value the user gives for `parameter` after `dialog`, or none when they give none.
    virtual std::optional<IntentValue> requestValue(
        const IntentParameter &parameter, const QString &dialog)
        = 0;
};

} // namespace Quorrel
