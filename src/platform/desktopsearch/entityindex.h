#pragma once
// The desktop-search index the program hands its entities to, grouped by entity type: a file
// the running program serves to the desktop's search, nothing where the session has no
// search to serve, or a test's recorder. Each call answers once it is done; any thread.

#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/desktopsearch/entityindexrecord.h"

namespace Quorrel {

class EntityIndex {
public:
    virtual ~EntityIndex() = default;

    // False when nothing would ever read the index: callers then skip it, and the settings
    // offer no desktop search.
    virtual bool isAvailable() const = 0;

    // Each call gives none when done, else the failure's description.
    // Drops the entities of `type` with these ids; unknown ids are no error.
    virtual std::optional<QString> deleteEntities(const QString &type, const QStringList &ids) = 0;
    // Drops every entity of `type`.
    virtual std::optional<QString> deleteAllEntities(const QString &type) = 0;
    // Adds the records as entities of `type`, each replacing the one with its id.
    virtual std::optional<QString> indexEntities(
        const QString &type, const QList<EntityIndexRecord> &records)
        = 0;

    // The file index in the program's data folder when a session bus can reach it, else the
    // null one.
    static std::unique_ptr<EntityIndex> forSession();
};

} // namespace Quorrel
