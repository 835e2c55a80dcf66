#pragma once
// What the desktop search keeps of one entity: the texts it matches and shows, the due date it
// ranks by. Content is always plain text. Plain value; any thread.

#include <optional>

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace Quorrel {

struct EntityIndexRecord {
    QString id;
    QString title;
    // Shown under the title; none when there is nothing to say.
    std::optional<QString> contentDescription;
    std::optional<QDateTime> dueDate;
    // Matched like the title; empty when there are none.
    QStringList keywords;

    bool operator==(const EntityIndexRecord &) const = default;
};

} // namespace Quorrel
