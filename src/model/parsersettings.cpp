/*
 * Prepares, compares, hashes and stores the settings. The filter tag is cleaned twice:
 * normalizedFilterTag strips typed text before it is stored, and effectiveFilterTag trims the
 * stored tag again, because fromJson takes the tag without normalizing it. Equality and qHash both
 * go by canonical equivalence, so equal settings hash alike.
 */
#include "model/parsersettings.h"

#include <QHashFunctions>

#include "model/text.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {
const QString allowAlternateBulletsKey = u"allowAlternateBullets"_s;
const QString includeTodoTaggedLinesKey = u"includeTodoTaggedLines"_s;
const QString globalFilterTagKey = u"globalFilterTag"_s;
} // namespace

std::optional<QString> ParserSettings::normalizedFilterTag(const QString &typed)
{
    // The "#" characters go first, so "# #" is blank and stores no tag at all.
    QString tag = typed;
    tag.remove(u'#');
    tag = Text::trimmed(tag);
    if (tag.isEmpty())
        return std::nullopt;
    return tag;
}

std::optional<QString> ParserSettings::effectiveFilterTag() const
{
    if (!globalFilterTag)
        return std::nullopt;
    // Only white space goes here: a stored " work " filters by "work", but a "#" in the stored tag
    // stays.
    const QString tag = Text::trimmed(*globalFilterTag);
    if (tag.isEmpty())
        return std::nullopt;
    return tag;
}

bool operator==(const ParserSettings &a, const ParserSettings &b)
{
    if (a.allowAlternateBullets != b.allowAlternateBullets
        || a.includeTodoTaggedLines != b.includeTodoTaggedLines
        || a.globalFilterTag.has_value() != b.globalFilterTag.has_value())
        return false;
    // Both tags are present or both absent by now, so testing one covers both dereferences.
    return !a.globalFilterTag || Text::canonicalEquals(*a.globalFilterTag, *b.globalFilterTag);
}

size_t qHash(const ParserSettings &settings, size_t seed)
{
    // Presence is hashed too, since an absent tag and an empty one compare unequal.
    seed = qHashMulti(seed, settings.allowAlternateBullets, settings.includeTodoTaggedLines,
        settings.globalFilterTag.has_value());
    if (settings.globalFilterTag)
        seed = Text::canonicalHash(*settings.globalFilterTag, seed);
    return seed;
}

QJsonObject ParserSettings::toJson() const
{
    QJsonObject json;
    json.insert(allowAlternateBulletsKey, allowAlternateBullets);
    json.insert(includeTodoTaggedLinesKey, includeTodoTaggedLines);
    // An absent tag leaves its key out; a blank one is written as it stands.
    if (globalFilterTag)
        json.insert(globalFilterTagKey, *globalFilterTag);
    return json;
}

std::optional<ParserSettings> ParserSettings::fromJson(
    const QJsonValue &value, JsonDecodeError *error)
{
    JsonReader reader(value, {}, error);
    ParserSettings settings;
    settings.allowAlternateBullets = reader.boolean(allowAlternateBulletsKey);
    settings.includeTodoTaggedLines = reader.boolean(includeTodoTaggedLinesKey);
    settings.globalFilterTag = reader.optionalString(globalFilterTagKey);
    // One check after the last read covers all three fields, so partly read settings are never
    // returned.
    if (!reader.ok())
        return std::nullopt;
    return settings;
}

} // namespace Quorrel
