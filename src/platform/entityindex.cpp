/*
 * Picks the index for the running session: a file-backed one when the session bus is connected and
 * a data folder is known, otherwise a null one, so the caller gets an object either way.
 */
#include "platform/entityindex.h"

#include <QDBusConnection>

#include "platform/fileentityindex.h"
#include "platform/log.h"
#include "platform/nullentityindex.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

std::unique_ptr<EntityIndex> EntityIndex::forSession()
{
    const QString path = FileEntityIndex::defaultPath();
    if (path.isEmpty() || !QDBusConnection::sessionBus().isConnected()) {
        Log(u"SearchIndex")
            .info(u"No session bus or data folder: tasks are not offered to desktop search"_s);
        return std::make_unique<NullEntityIndex>();
    }
    return std::make_unique<FileEntityIndex>(path);
}

} // namespace Quorrel
