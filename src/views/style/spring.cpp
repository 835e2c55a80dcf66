/*
 * Computes a damped spring's exact position and speed after a given time, and tells when it has
 * practically stopped.
 */
#include "views/style/spring.h"

#include <cmath>

namespace Quorrel {

Spring::State Spring::step(State state, qreal seconds) const
{
    const qreal x0 = state.displacement;
    const qreal v0 = state.velocity;
    const qreal omega = 2 * M_PI / response;
    const qreal zeta = qMin<qreal>(dampingFraction, 1);
    const qreal decay = zeta * omega;
    const qreal envelope = std::exp(-decay * seconds);
    // The swinging solution below divides by `damped`, which is 0 at a fraction of 1, so critical
    // damping needs its own formula.
    if (zeta >= 1) {
        const qreal b = v0 + omega * x0;
        return { envelope * (x0 + b * seconds), envelope * (v0 - omega * b * seconds) };
    }
    const qreal damped = omega * std::sqrt(1 - zeta * zeta);
    const qreal c = std::cos(damped * seconds);
    const qreal s = std::sin(damped * seconds);
    return { envelope * (x0 * c + (v0 + decay * x0) / damped * s),
        envelope * (v0 * c - (decay * v0 + omega * omega * x0) / damped * s) };
}

// With a tolerance of 0.01 the speed must be below 1.2 units per second.
bool Spring::isSettled(State state, qreal tolerance)
{
    // A frame lasts at least 1/120 s on the displays we draw for.
    return std::abs(state.displacement) < tolerance && std::abs(state.velocity) < tolerance * 120;
}

} // namespace Quorrel
