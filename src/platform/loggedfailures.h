#pragma once
// The failures to save one of the program's own files that were already logged this run: a
// folder that cannot be written fails every save alike, and one line with its reason is what
// the user can act on. Thread-safe.

#include <QString>

namespace Quorrel {

class LoggedFailures final {
public:
    // True the first time this run that a save of `what` (the kind of file) into `folder`
    // fails for `reason`; false for each repeat.
    static bool isNew(const QString &what, const QString &folder, const QString &reason);
};

} // namespace Quorrel
