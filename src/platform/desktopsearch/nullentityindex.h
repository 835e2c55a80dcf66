#pragma once
// The index of a session without desktop search: it keeps nothing and every call succeeds.
// Any thread.

#include "platform/desktopsearch/entityindex.h"

namespace Quorrel {

class NullEntityIndex final : public EntityIndex {
public:
    bool isAvailable() const override { return false; }
    std::optional<QString> deleteEntities(const QString &, const QStringList &) override
    {
        return std::nullopt;
    }
    std::optional<QString> deleteAllEntities(const QString &) override { return std::nullopt; }
    std::optional<QString> indexEntities(const QString &, const QList<EntityIndexRecord> &) override
    {
        return std::nullopt;
    }
};

} // namespace Quorrel
