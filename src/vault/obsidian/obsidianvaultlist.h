#pragma once
// Reads Obsidian's vault list (obsidian.json): the members of its top-level "vaults" object,
// in the order the file holds them. Pure functions; any thread.

#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace Quorrel {

class ObsidianVaultList final {
public:
    ObsidianVaultList() = delete;

    // One member of "vaults": the vault id and its object.
    struct Entry {
        QString id;
        QJsonObject object;
        // The "path" member when it is a text.
        std::optional<QString> path() const;
        bool operator==(const Entry &) const = default;
    };

    enum class Error {
        unreadable, // the file could not be read
        notJson, // not JSON, or the top level is not an object
        noVaults, // "vaults" missing, not an object, or one of its members not an object
    };

    static std::optional<QList<Entry>> read(const QString &filePath, Error *error = nullptr);
    static std::optional<QList<Entry>> parse(const QByteArray &json, Error *error = nullptr);

    // The member names of the top-level object's member `name` (itself an object), in the
    // order of the text; a name written twice counts at its first place (its last value is
    // the one JSON readers keep). None when `json` is not such a document.
    static std::optional<QStringList> memberOrder(const QByteArray &json, QStringView name);
};

} // namespace Quorrel
