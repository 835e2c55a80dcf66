#pragma once
// The failures to save one kind of the program's own files that were already logged: a folder
// that cannot be written fails every save alike, and one line with its reason is what the user
// can act on. Owned by what saves the files; thread-safe.

#include <mutex>

#include <QSet>
#include <QString>

namespace Quorrel {

class LoggedFailures final {
public:
    LoggedFailures() = default;
    Q_DISABLE_COPY_MOVE(LoggedFailures)

    // True the first time a save into `folder` fails for `reason`; false for each repeat.
    bool isNew(const QString &folder, const QString &reason);

private:
    std::mutex m_mutex;
    QSet<QString> m_logged;
};

} // namespace Quorrel
