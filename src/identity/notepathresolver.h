#pragma once
// Works out where a note lies below the vault's folder: its key (components in NFC) and its
// spelling on disk, with symbolic links resolved. An instance serves one pass on one thread
// and remembers each folder's resolution, so notes sharing folders touch the disk less.

#include <optional>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace Quorrel {

class NotePathResolver final {
public:
    // A note's path below the root: its key (components in NFC) and its spelling on disk.
    struct NotePath {
        QString key;
        QString onDisk;
        // The file URL it was worked out from.
        QUrl file;

        bool operator==(const NotePath &) const = default;
    };

    NotePathResolver() = default;
    Q_DISABLE_COPY_MOVE(NotePathResolver)

    // The file's path below the root given as rootComponents(); none when the file is not
    // strictly below it. Resolves through this instance's remembered folders.
    std::optional<NotePath> resolve(const QUrl &file, const QStringList &rootParts);
    // The same without remembering anything.
    static std::optional<NotePath> notePath(const QUrl &file, const QStringList &rootParts);

    // The file's path below the root, components in NFC joined by "/"; none when the file is
    // not strictly below the root. Symbolic links are resolved first (for a file that no
    // longer exists, in the deepest part of its path that does).
    static std::optional<QString> relativePath(const QUrl &file, const QUrl &root);
    // The root's path components after resolving, in NFC; the first is "/".
    static QStringList rootComponents(const QUrl &root);
    // Symbolic links resolved in the deepest part of the path that exists, the rest appended,
    // then standardised: a deleted note inside the vault still lies inside it.
    static QString resolvedPath(const QString &path);
    // The spelling on disk of the note whose key is `key`, looked up name by name where the
    // key's own spelling is not there; none when no such item exists.
    static std::optional<QString> findByKey(const QString &rootPath, const QString &key);
    // `path` below the root spelt as on disk as far as it exists, each name that is not there
    // as written looked up by its NFC form, the rest as written: a new note in a folder spelt
    // otherwise on disk goes into that folder. `whole`: whether all of it exists.
    static QString spellingOnDisk(
        const QString &rootPath, const QString &path, bool *whole = nullptr);
    // The note's URL below the root.
    static QUrl noteURL(const QUrl &root, const QString &relativePath);

private:
    static std::optional<NotePath> notePath(
        const QUrl &file, const QStringList &rootParts, const QString &resolved);
    // resolvedPath() for paths without "." or ".." components, with the folder remembered.
    QString resolveRemembering(const QString &path);

    QHash<QString, QString> m_folders;
};

} // namespace Quorrel
