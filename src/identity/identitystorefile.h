#pragma once
// Reads and writes the identity store's per-vault files: one JSON snapshot per vault in the
// program's "Identity" folder, written atomically and set aside when unreadable. Its methods
// run on the store's flush queue; the paths and settings are fixed at construction.

#include <functional>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QThreadPool>

#include "identity/identityrecord.h"
#include "identity/identityrecordtable.h"
#include "model/clock.h"
#include "platform/files/fileerror.h"
#include "platform/files/loggedfailures.h"

namespace Quorrel {

class IdentityStoreFile final {
public:
    // Writes a whole file atomically; false (with the error) when it did not.
    using FileWriter
        = std::function<bool(const QString &path, const QByteArray &data, FileError *error)>;

    enum class SaveResult { written, nothingToWrite, failed };

    // A store file larger than this is set aside unread: a few hundred bytes a task, it is
    // several times what the largest vaults ever hold.
    static constexpr qsizetype maxFileBytes = 256 * 1024 * 1024;

    // `directory`: unset, the program's "Identity" folder; empty, there is no store file.
    // `writeFile` unset: AtomicWriter::writePrivate. `clock` must outlive this, and so must
    // `encodeHelpers`, the pool whose idle threads help encode a save (none: no help).
    IdentityStoreFile(std::optional<QString> directory, const Clock &clock, QString launchID,
        FileWriter writeFile, QThreadPool *encodeHelpers = nullptr);
    Q_DISABLE_COPY_MOVE(IdentityStoreFile)

    // Where the vault's records are kept: "<folder>/<vault id, "/" -> "_">.identity.json".
    // None when there is no folder for store files. Creates nothing.
    std::optional<QString> path(const QString &vaultID) const;
    // The vault's records; none stored yet gives none. A file that cannot be read or decoded,
    // or has another version, is moved aside (so that no save overwrites what a later version
    // or a person could still recover) and gives none.
    IdentityRecordTable load(const QString &vaultID) const;
    // Writes the records in the file's order (IdentityRecordTable::sortedRecords()) with the
    // time now.
    SaveResult save(const IdentityRecordTable &records, const QString &vaultID) const;

private:
    void setAside(const QString &path) const;

    const std::optional<QString> m_directory;
    const Clock &m_clock;
    const QString m_launchID;
    FileWriter m_writeFile;
    QThreadPool *const m_encodeHelpers;
    // Saving is const: what was said is no part of the file's state.
    mutable LoggedFailures m_loggedFailures;
};

} // namespace Quorrel
