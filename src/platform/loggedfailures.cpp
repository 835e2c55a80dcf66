/*
 * Keeps the failures in one process-wide set, so a repeat is recognised whichever caller or thread
 * reports it; entries stay until exit.
 */
#include "platform/loggedfailures.h"

#include <mutex>

#include <QSet>

namespace Quorrel {

bool LoggedFailures::isNew(const QString &what, const QString &folder, const QString &reason)
{
    static std::mutex mutex;
    static QSet<QString> logged;
    const QString key = what + QChar(u'\n') + folder + QChar(u'\n') + reason;
    const std::lock_guard lock(mutex);
    if (logged.contains(key))
        return false;
    logged.insert(key);
    return true;
}

} // namespace Quorrel
