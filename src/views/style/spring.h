#pragma once
// A damped spring pulling a value onto its target, given by its response (the period of the
// undamped swing, in seconds) and its damping fraction (1 settles without overshoot). Value
// type; any thread.

#include <QtGlobal>

namespace Quorrel {

struct Spring {
    // How far the value is from its target and how fast it moves (units per second).
    struct State {
        qreal displacement = 0;
        qreal velocity = 0;
        friend bool operator==(const State &, const State &) = default;
    };

    qreal response = 0.2;
    qreal dampingFraction = 0.85;

    // Where a spring left at `state` is `seconds` later. Solved in closed form, so the result
    // does not depend on how time is cut into steps; a damping fraction above 1 is taken as 1.
    State step(State state, qreal seconds) const;
    // Close enough to rest that drawing the rest of the way would change nothing: within
    // `tolerance` of the target and moving by less than that over a frame.
    static bool isSettled(State state, qreal tolerance);

    friend bool operator==(const Spring &, const Spring &) = default;
};

} // namespace Quorrel
