#pragma once
// The system's time zone, built again only when its name changes: building a zone costs more
// than asking for its name, and every shown row and publication asks. Any thread.

#include <QTimeZone>

namespace Quorrel {

class SystemZone final {
public:
    SystemZone() = delete;

    // What QTimeZone::systemTimeZone() gives at this moment.
    static QTimeZone current();
    // How many times this thread built the zone: the first time, and once per change of name.
    static int buildsOnThisThread();
};

} // namespace Quorrel
