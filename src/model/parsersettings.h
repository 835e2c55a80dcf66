#pragma once
// Which lines count as tasks beyond the standard "- [ ]" checkbox. Held in memory only:
// every launch starts from the default (all off). Plain value; any thread.

#include <optional>

#include <QJsonObject>
#include <QString>

#include "model/jsonreader.h"

namespace Quorrel {

struct ParserSettings {
    // "*" and "+" may also start a checkbox line.
    bool allowAlternateBullets = false;
    // A line without a checkbox that carries #todo is an open task.
    bool includeTodoTaggedLines = false;
    // A tag name without "#"; when set and not blank, only checkbox lines carrying it count.
    std::optional<QString> globalFilterTag;

    // What the user typed into the filter-tag field as it is stored: every "#" removed,
    // trimmed of white space, and an empty result as no tag.
    static std::optional<QString> normalizedFilterTag(const QString &typed);
    // The filter the parser applies: the stored tag trimmed again, none when blank.
    std::optional<QString> effectiveFilterTag() const;

    // Tags compare by canonical equivalence.
    friend bool operator==(const ParserSettings &a, const ParserSettings &b);

    QJsonObject toJson() const;
    // Both flags are required; the tag may be missing or null.
    static std::optional<ParserSettings> fromJson(
        const QJsonValue &value, JsonDecodeError *error = nullptr);
};

size_t qHash(const ParserSettings &settings, size_t seed = 0);

} // namespace Quorrel
