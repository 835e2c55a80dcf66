#pragma once
// The source of "now" and the zone for services that ask repeatedly (stores, schedulers).
// Tests substitute FakeClock from tests/testlib.

#include "model/datecontext.h"

namespace Quorrel {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual QTimeZone zone() const = 0;
    DateContext context() const { return { now(), zone() }; }
};

} // namespace Quorrel
