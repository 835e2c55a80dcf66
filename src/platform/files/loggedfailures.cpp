/*
 * Joins folder and reason into one key, remembered under the lock for the life of the object.
 */
#include "platform/files/loggedfailures.h"

namespace Quorrel {

bool LoggedFailures::isNew(const QString &folder, const QString &reason)
{
    const QString key = folder + QChar(u'\n') + reason;
    const std::lock_guard lock(m_mutex);
    if (m_logged.contains(key))
        return false;
    m_logged.insert(key);
    return true;
}

} // namespace Quorrel
