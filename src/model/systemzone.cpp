#include "model/systemzone.h"

namespace Quorrel {

namespace {

struct BuiltZone {
    // The name the zone was built for; null before the first build.
    QByteArray name;
    QTimeZone zone;
    int builds = 0;
};

// One per thread: a QTimeZone is shared by reference counts, but the cache itself is not
// locked.
thread_local BuiltZone builtZone;

} // namespace

QTimeZone SystemZone::current()
{
    // Qt checks the files that name the zone (and TZ) on each call, so a changed zone is seen
    // as soon as Qt itself would see it.
    const QByteArray name = QTimeZone::systemTimeZoneId();
    if (builtZone.builds == 0 || name != builtZone.name) {
        builtZone.name = name;
        builtZone.zone = QTimeZone::systemTimeZone();
        ++builtZone.builds;
    }
    return builtZone.zone;
}

int SystemZone::buildsOnThisThread()
{
    return builtZone.builds;
}

} // namespace Quorrel
