#pragma once
// Thrown when the user declines a prompt (a confirmation, continuing in the application, a
// requested value): the run ends as cancelled, not as failed.

#include <exception>

namespace Quorrel {

class IntentCancelled final : public std::exception {
public:
    const char *what() const noexcept override { return "the user cancelled the action"; }
};

} // namespace Quorrel
