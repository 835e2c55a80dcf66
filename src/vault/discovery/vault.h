#pragma once
// One folder of Markdown notes the program can work on: listed in obsidian.json, added by
// hand, or the demo vault. Plain value; any thread (isValid() touches the file system).

#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include "model/jsonreader.h"

namespace Quorrel {

struct Vault {
    // Stable identity: the obsidian.json key, "manual-<UUID>" or the demo vault's fixed id.
    // Used verbatim in settings keys; never shown.
    QString id;
    // Display name: the last component of the configured path, never the grant's.
    QString name;
    // The folder as a file URL: the one the stored grant resolved to when it opened,
    // otherwise the configured path.
    QUrl path;
    bool isDefault = false;
    bool isManual = false;

    // The folder's local path (no trailing "/" added or removed).
    QString folderPath() const { return path.toLocalFile(); }
    // The folder as a file URL with its symbolic links resolved, which is how the notes' paths
    // are compared and shortened against it; cleaned but unresolved when it cannot be resolved.
    // Touches the file system.
    QUrl resolvedFolderURL() const;

    // The last component of a path as its name: "/a/b/" gives "b", "/" gives "/".
    static QString lastPathComponent(const QString &path);

    // True when "<folder>/.obsidian" exists and is a folder (a final symlink is followed).
    // Reads nothing inside; the folder's access must be open.
    bool isValid() const;

    // Equality and hashing take id, name and path only, so a set keeps one vault whatever its
    // isDefault/isManual; texts compare canonically, URLs by their text.
    friend bool operator==(const Vault &a, const Vault &b);

    // The keyed record {"id","name","path","isDefault","isManual"}, written in that key order
    // (QJsonObject would sort them), path as the URL's absolute text.
    QByteArray toJsonText() const;
    QJsonObject toJson() const;
    // All five keys are required with their types; other keys are ignored.
    static std::optional<Vault> fromJson(const QJsonValue &value, JsonDecodeError *error = nullptr);
    static std::optional<Vault> fromJsonText(
        const QByteArray &text, JsonDecodeError *error = nullptr);
};

size_t qHash(const Vault &vault, size_t seed = 0);

} // namespace Quorrel
