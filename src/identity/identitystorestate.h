#pragma once
// Everything the identity store's lock guards: the active vault's records indexed by id and
// by note, and what lookups remember about the note files they met. Used under that lock.

#include <optional>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "identity/identityrecord.h"
#include "identity/identityrecordtable.h"
#include "identity/notepathresolver.h"
#include "model/compactlist.h"
#include "model/packedoptional.h"

namespace Quorrel {

struct IdentityStoreState {
    // By id, and for each vault-relative note path its records in the order they were added.
    IdentityRecordTable records;
    // Both present or both absent; while absent there are no records.
    std::optional<QString> activeVaultID;
    // The vault folder with symbolic links resolved, then standardised.
    std::optional<QUrl> activeVaultRoot;
    // Its path components in NFC, resolved once per activation.
    QStringList activeRootParts;
    // How many records are live, kept up to date by every change of a record.
    qsizetype liveCount = 0;

    // What identity() needs of one note file met in this activation: its key, resolved
    // once (resolving touches the disk), and the note's live records, remade after any of
    // them changed, with the digest of the text last looked up on each line (lists ask
    // again and again, and hashing costs more than the rest of a lookup).
    struct LookupLine {
        // The record's id as HexText::parseUuid() reads it; for an id that is no such UUID,
        // idLow is its index in the note lookup's textIDs.
        quint64 idHigh = 0;
        quint64 idLow = 0;
        // As IdentityText::digestValue(); valid when hasDigest. A record's digest that is no
        // 16-digit hex text never equals one measured on a line, so it is not kept.
        quint64 verificationDigest = 0;
        // The last raw text looked up on this line, as rawTextHash() gives it, and that
        // text's verification digest; valid when hasSeen.
        quint64 seenRawTextHash = 0;
        quint64 seenDigest = 0;
        int lineIndex = 0;
        bool idIsText = false;
        bool hasDigest = false;
        bool hasSeen = false;
    };
    // One is kept per live task line of every note looked up: texts of their own (an id, two
    // digests) took some 160 bytes more per line.
    static_assert(sizeof(LookupLine) <= 48 || sizeof(void *) != 8);
    // One is kept per note file met, 10,000s at once, nearly all of them never looked up
    // again: the fields are held through one pointer each.
    struct NoteLookup {
        // None: the file is not inside the vault. A key is a path, never a null text.
        PackedOptional<QString> key;
        CompactList<LookupLine> live;
        // The ids of `live` that are not UUIDs, which nearly none are.
        CompactList<QString> textIDs;
        bool isCurrent = false;

        QString idOf(const LookupLine &line) const;
    };
    static_assert(sizeof(NoteLookup) <= 48 || sizeof(void *) != 8);
    QHash<QUrl, NoteLookup> lookupsByFile;
    // Tells whether a line looked up is the text last seen on it, so that its digest need not
    // be measured again: far cheaper than that digest, and as unlikely to take two texts for
    // one. The records keep it for the lines of their last reconcile (the lists look those
    // same lines up next). Equal texts give equal values within a run; never saved.
    static quint64 rawTextHash(QStringView rawText);
    // The file of lookupsByFile under each key, and the rare further ones (a note reached by
    // another spelling of its path): a list per key cost every note of the vault an
    // allocation for its one file.
    QHash<QString, QUrl> fileByKey;
    QMultiHash<QString, QUrl> moreFilesByKey;
    // How a note's path is spelt on disk, for the notes with records where that differs
    // from the key: keys are in NFC, but Linux keeps names byte for byte, so a note whose
    // name is stored decomposed can only be opened by its own spelling.
    QHash<QString, QString> diskPathsByPath;
    // The records changed since the last snapshot taken for saving.
    bool isDirty = false;
    // A delayed save is pending.
    bool flushScheduled = false;
    // Counts activations, so that a failed save is marked for retry only while the vault
    // it belonged to is still the active one.
    quint64 activation = 0;
    // The active vault's records are still being read: lock() waits until they are in.
    bool isLoading = false;

    // Records the file's key; its lookup is remade at its next use.
    NoteLookup &rememberFile(const QUrl &file, const std::optional<QString> &key);
    // The records of the note changed: its files' lookups are remade at their next use.
    void forgetLookups(const QString &key);
    // Takes `file` from under `key`.
    void forgetFile(const QString &key, const QUrl &file);
    // Remakes the lookup's live records when they changed.
    void refreshLookup(NoteLookup &lookup) const;
    // The live record of the lookup's note on the line with the digest, else the only live
    // record of the note with that digest.
    static std::optional<QString> matchIdentity(
        const NoteLookup &lookup, quint64 wanted, int lineIndex);
    // Remembers how the note's path is spelt on disk, when it has records.
    void rememberDiskPath(const NotePathResolver::NotePath &path);
    // Removes a record and its listing under its note.
    void removeRecord(const QString &id);
};

} // namespace Quorrel
