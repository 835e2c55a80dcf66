#pragma once
// Whether the views animate. Setting QRL_REDUCE_MOTION to a non-zero number turns every
// animation off, for users who reduce motion and for tests. Read at each call; main thread.

namespace Quorrel {

class Motion final {
public:
    Motion() = delete;

    static constexpr const char *environmentSwitch = "QRL_REDUCE_MOTION";
    static bool animationsEnabled();
};

} // namespace Quorrel
