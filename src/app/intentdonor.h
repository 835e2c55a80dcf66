#pragma once
// Tells the desktop which actions the user just took, so that it can suggest them later. This
// base donates nothing; the intents layer overrides it. Called on a utility worker thread.

#include <optional>

#include <QString>

namespace Quorrel {

class IntentDonor {
public:
    enum class Intent {
        CompleteTask, // "Mark Task Complete", with no parameter values
        CreateTask, // "Add Task", with no parameter values
    };

    virtual ~IntentDonor() = default;

    // None when donated; else the failure's description.
    virtual std::optional<QString> donate(Intent intent)
    {
        Q_UNUSED(intent);
        return std::nullopt;
    }
};

} // namespace Quorrel
