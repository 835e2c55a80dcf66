#pragma once
// How an entity is shown in a list of choices: title, optional subtitle and an icon named
// after the freedesktop icon theme. Plain value; any thread.

#include <optional>

#include <QString>

namespace Quorrel {

struct DisplayRepresentation {
    QString title;
    std::optional<QString> subtitle;
    QString iconName;

    bool operator==(const DisplayRepresentation &) const = default;
};

} // namespace Quorrel
