/*
 * Picks the index backend when called; a bus that connects later does not change an index already
 * handed out.
 */
#include "platform/desktopsearch/entityindex.h"

#include <QDBusConnection>

#include "platform/desktopsearch/fileentityindex.h"
#include "platform/desktopsearch/nullentityindex.h"
#include "platform/logging/log.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

std::unique_ptr<EntityIndex> EntityIndex::forSession()
{
    const QString path = FileEntityIndex::defaultPath();
    // The path is tested first, so without a data folder the session bus is not asked for.
    if (path.isEmpty() || !QDBusConnection::sessionBus().isConnected()) {
        Log(u"SearchIndex")
            .info(u"No session bus or data folder: tasks are not offered to desktop search"_s);
        return std::make_unique<NullEntityIndex>();
    }
    return std::make_unique<FileEntityIndex>(path);
}

} // namespace Quorrel
