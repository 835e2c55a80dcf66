#pragma once
// One run of an action. The runner makes a fresh instance for every run (a rerun after a
// requested value included) and calls perform() on a worker thread, never the main thread.

#include "intents/runtime/intentresult.h"

namespace Quorrel {

class IntentSession;

class Intent {
public:
    virtual ~Intent() = default;

    // Answers, or throws: TaskIntentError (shown with its sentence), IntentNeedsValue (the
    // caller is asked for a value and the action runs again), IntentCancelled (the user
    // declined a prompt), or any other error, whose description is shown.
    virtual IntentResult perform(IntentSession &session) = 0;
};

} // namespace Quorrel
