/*
 * Answers questions about a vault's folder and turns vault records into JSON and back. Both
 * writers produce the same five keys, and fromJsonText() ends in fromJson(), so the rules for
 * accepting a record stand in one place. Equality and hash use the same fields and have to change
 * together.
 */
#include "vault/discovery/vault.h"

#include <QDir>
#include <QFileInfo>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>

#include "model/fileurl.h"
#include "model/text.h"
#include "vault/access/pathcontainment.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// One JSON string literal with its quotes, escaped the way QJsonDocument escapes it.
QByteArray jsonString(const QString &text)
{
    // A QJsonDocument cannot hold a bare string, so the text travels in an array whose brackets
    // are then cut off: ["Notes"] leaves "Notes" with its quotes.
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

QByteArray jsonBool(bool value)
{
    return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

} // namespace

QString Vault::lastPathComponent(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    if (end == 1 && path.startsWith(u'/'))
        return u"/"_s;
    // Searching from the last kept character passes over trailing slashes. For "/a/b/", end is 4
    // and slash is 2, which gives mid(3, 1), "b". Without a slash the index is -1 and the name
    // starts at 0.
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

bool Vault::isValid() const
{
    const QString folder = folderPath();
    // An empty path would otherwise test "/.obsidian" at the root.
    if (folder.isEmpty())
        return false;
    return QFileInfo(folder + u"/.obsidian"_s).isDir();
}

QUrl Vault::resolvedFolderURL() const
{
    const QString folder = folderPath();
    return QUrl::fromLocalFile(
        PathContainment::resolvedPath(folder).value_or(QDir::cleanPath(folder)));
}

bool operator==(const Vault &a, const Vault &b)
{
    return Text::canonicalEquals(a.id, b.id) && Text::canonicalEquals(a.name, b.name)
        && a.path == b.path;
}

size_t qHash(const Vault &vault, size_t seed)
{
    // Canonical like operator==, since equal vaults must have equal hashes even when their texts
    // differ in Unicode form.
    seed = Text::canonicalHash(vault.id, seed);
    seed = Text::canonicalHash(vault.name, seed);
    return qHashMulti(seed, vault.path);
}

QByteArray Vault::toJsonText() const
{
    return "{\"id\":" + jsonString(id) + ",\"name\":" + jsonString(name)
        + ",\"path\":" + jsonString(FileUrl::toText(path)) + ",\"isDefault\":" + jsonBool(isDefault)
        + ",\"isManual\":" + jsonBool(isManual) + '}';
}

QJsonObject Vault::toJson() const
{
    return QJsonObject {
        { u"id"_s, id },
        { u"name"_s, name },
        { u"path"_s, FileUrl::toText(path) },
        { u"isDefault"_s, isDefault },
        { u"isManual"_s, isManual },
    };
}

std::optional<Vault> Vault::fromJson(const QJsonValue &value, JsonDecodeError *error)
{
    JsonReader reader(value, QString(), error);
    Vault vault;
    vault.id = reader.string(u"id");
    vault.name = reader.string(u"name");
    const QString pathText = reader.string(u"path");
    vault.isDefault = reader.boolean(u"isDefault");
    vault.isManual = reader.boolean(u"isManual");
    // One test after all five reads covers them together; pathText is not used before it.
    if (!reader.ok())
        return std::nullopt;
    const std::optional<QUrl> url = FileUrl::fromText(pathText);
    if (!url) {
        reader.fail(JsonDecodeError::Kind::dataCorrupted, u"path", u"not an absolute URL"_s);
        return std::nullopt;
    }
    vault.path = *url;
    return vault;
}

std::optional<Vault> Vault::fromJsonText(const QByteArray &text, JsonDecodeError *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = { JsonDecodeError::Kind::dataCorrupted, QString(), parseError.errorString() };
        return std::nullopt;
    }
    // A top-level array goes on as a null value, which leaves the refusal to fromJson().
    return fromJson(document.isObject() ? QJsonValue(document.object()) : QJsonValue(), error);
}

} // namespace Quorrel
