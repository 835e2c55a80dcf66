#include "vault/obsidian/obsidianvaultlist.h"

#include <QJsonDocument>
#include <QSet>

#include <simdjson.h>

#include "platform/files/posixfile.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

std::optional<QString> ObsidianVaultList::Entry::path() const
{
    const QJsonValue value = object.value(u"path"_s);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QStringList> ObsidianVaultList::memberOrder(const QByteArray &json, QStringView name)
{
    // simdjson keeps members in the order of the text, which QJsonObject does not.
    QByteArrayView text(json);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    simdjson::dom::object object;
    if (parser.parse(text.data(), size_t(text.size())).get(root) != simdjson::SUCCESS
        || root.get_object().get(object) != simdjson::SUCCESS)
        return std::nullopt;
    const QByteArray wanted = name.toUtf8();
    std::optional<QStringList> found;
    for (const simdjson::dom::key_value_pair member : object) {
        if (member.key != std::string_view(wanted.constData(), size_t(wanted.size())))
            continue;
        // A member written twice: readers keep its last value, so its last order counts.
        found.reset();
        simdjson::dom::object inner;
        if (member.value.get_object().get(inner) != simdjson::SUCCESS)
            continue;
        QStringList names;
        QSet<QString> seen;
        for (const simdjson::dom::key_value_pair item : inner) {
            const QString key = QString::fromUtf8(item.key.data(), qsizetype(item.key.size()));
            // A name written twice counts at its first place.
            if (!seen.contains(key)) {
                seen.insert(key);
                names.append(key);
            }
        }
        found = names;
    }
    return found;
}

std::optional<QList<ObsidianVaultList::Entry>> ObsidianVaultList::read(
    const QString &filePath, Error *error)
{
    // Without blocking and from regular files only; the cap is far above any real list.
    const std::optional<QByteArray> data
        = PosixFile::readAll(filePath, nullptr, PosixFile::ownFileLimit);
    if (!data) {
        if (error)
            *error = Error::unreadable;
        return std::nullopt;
    }
    return parse(*data, error);
}

std::optional<QList<ObsidianVaultList::Entry>> ObsidianVaultList::parse(
    const QByteArray &json, Error *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = Error::notJson;
        return std::nullopt;
    }
    const QJsonValue vaultsValue = document.object().value(u"vaults"_s);
    const QJsonObject vaults = vaultsValue.toObject();
    bool usable = vaultsValue.isObject();
    for (auto it = vaults.constBegin(); usable && it != vaults.constEnd(); ++it)
        usable = it.value().isObject();
    if (!usable) {
        if (error)
            *error = Error::noVaults;
        return std::nullopt;
    }

    // QJsonObject keeps its keys sorted; the text's own order decides which vault comes first.
    const QStringList keys = vaults.keys();
    QStringList order = memberOrder(json, u"vaults").value_or(QStringList());
    if (order.size() != keys.size()
        || QSet<QString>(order.cbegin(), order.cend()) != QSet<QString>(keys.cbegin(), keys.cend()))
        order = keys;

    QList<Entry> entries;
    entries.reserve(order.size());
    for (const QString &id : std::as_const(order))
        entries.append({ id, vaults.value(id).toObject() });
    return entries;
}

} // namespace Quorrel
