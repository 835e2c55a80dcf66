#pragma once
// The real clock: the current instant and the system time zone, read at each call (the zone is
// built again only when it changed). The shell makes the program's one; benchmarks make their
// own. Any thread.

#include "model/clock.h"
#include "model/systemzone.h"

namespace Quorrel {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    QTimeZone zone() const override { return SystemZone::current(); }
};

} // namespace Quorrel
