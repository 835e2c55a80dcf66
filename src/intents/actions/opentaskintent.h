#pragma once
// "Open Task": finds where a task's line is now, makes it the application's selected task
// and brings the main window forward. Changes no note. Worker thread.

#include <QString>

#include "intents/runtime/intent.h"
#include "intents/runtime/intentdescriptor.h"
#include "intents/runtime/intentservices.h"

namespace Quorrel {

class IntentEnvironment;
class TaskIdentityStore;

class OpenTaskIntent final : public Intent {
public:
    explicit OpenTaskIntent(const IntentServices &services);

    static IntentDescriptor descriptor(const IntentServices &services);

    // The whole of opening the task `taskId`, for the action and for anything else that
    // brings a task up (a desktop search result). Call it off the main thread: the line is
    // looked up on the actions' queue, then the selection and the activation happen on the
    // main thread. Throws noVaultSelected or vaultAccessUnavailable (without asking to
    // continue in the application), the folder grant's FolderAccessError, or taskNotFound;
    // a failure leaves the selection as it was. A line changed since its id was recorded
    // clears the selection but still brings the window forward.
    static void open(
        IntentEnvironment &environment, TaskIdentityStore &store, const QString &taskId);

    IntentResult perform(IntentSession &session) override;

private:
    const IntentServices m_services;
};

} // namespace Quorrel
