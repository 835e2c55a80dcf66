#pragma once
// One note of the selected vault offered to scripts as a list, named by its path relative to
// the vault, and the guard that turns such a path from outside back into a note inside the
// vault. Plain value; any thread (the guard looks at the file system for symlinks).

#include <optional>

#include <QMetaType>
#include <QString>
#include <QUrl>

#include "intents/entities/displayrepresentation.h"

namespace Quorrel {

struct ListEntity {
    static constexpr QStringView typeDisplayName = u"List";
    static constexpr QStringView numericFormat = u"%lld lists";

    // The note's path relative to the vault ("Projects/Plan.md"); its file name when it lies
    // outside the vault.
    QString id;
    // The file name without its extension.
    QString name;
    // The same text as `id`.
    QString path;

    static ListEntity fromFile(const QUrl &fileURL, const QUrl &vaultRoot);
    // The same from the note's path relative to the vault as the identity store's path
    // resolver gives it; none for a note outside the vault.
    static ListEntity fromFile(const QUrl &fileURL, const std::optional<QString> &relativePath);

    // The note `path` names below `vaultRoot`, or none: every "/"-separated piece must be
    // non-empty, not "..", not hidden and free of control characters; the name must end in
    // ".md" (any case) both as written and once symlinks are resolved; and the resolved
    // path, as far as it exists, must stay inside the resolved vault folder. The note need
    // not exist. The answer is the unresolved path, spelt as on disk where a name differs
    // from the one given only by normalisation.
    static std::optional<QUrl> fileURL(const QString &path, const QUrl &vaultRoot);

    DisplayRepresentation displayRepresentation() const;

    // Lists are the same list when their ids are.
    friend bool operator==(const ListEntity &a, const ListEntity &b) { return a.id == b.id; }
};

} // namespace Quorrel

Q_DECLARE_METATYPE(Quorrel::ListEntity)
