#pragma once
// Where the application's badge count goes: the desktop's launcher entry, nothing, or a test's
// recorder. Main thread.

#include <memory>

namespace Quorrel {

class BadgeSink {
public:
    virtual ~BadgeSink() = default;

    // Shows `count` on the application's launcher icon; 0 (or less) hides the badge.
    virtual void setCount(int count) = 0;

    // The launcher-entry backend when a session bus is reachable, else one that shows nothing.
    static std::unique_ptr<BadgeSink> forSession();
};

} // namespace Quorrel
