#pragma once
// One remembered task line of the active vault: its stable id, where it was last seen and
// the digests it was matched by, as the identity store keeps it in memory and in its file.
// Plain value; any thread.

#include <optional>

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "model/jsonreader.h"

namespace Quorrel {

// How a record was last matched: `exact` when it was made for its line, matched without
// doubt or confirmed by the user; `fuzzy` when an ambiguous or similarity match carried it.
enum class IdentityProvenance { exact, fuzzy };

// "exact" / "fuzzy", the stored form.
QString identityProvenanceText(IdentityProvenance provenance);
// Nothing for any other text. Any encoding: the store file's UTF-8 is read without a copy.
std::optional<IdentityProvenance> identityProvenanceFromText(QAnyStringView text);

struct IdentityRecord {
    // A UUID in lower case; never changes, and a record never moves to another note.
    QString id;
    // Vault-relative path, components in NFC joined by "/".
    QString relativePath;
    // Zero-based line of the task when the record was last matched.
    int lineIndex = 0;
    QString identityDigest;
    QString verificationDigest;
    // Kept so similarity can be measured without reading the note again.
    QString identityNormalizedText;
    IdentityProvenance provenance = IdentityProvenance::exact;
    // Misses since the record was last matched; 0 means live.
    int missCount = 0;
    std::optional<QDateTime> firstMissAt;
    std::optional<QDateTime> lastMissAt;
    std::optional<QString> firstMissLaunchID;

    bool isLive() const { return missCount == 0; }

    // A path that can only name something below the vault's folder: not empty, not absolute,
    // no empty, "." or ".." component and no NUL. A record with any other path is never made
    // or loaded: the store turns paths into files it reads and names to the user.
    static bool isSafeRelativePath(const QString &path);

    bool operator==(const IdentityRecord &) const = default;

    // The store file's record object: absent optional values are left out, dates in the
    // strict form of dateText().
    QJsonObject toJson() const;
    // Every key but the three optional ones is required; an optional key may be missing or
    // null. A date in any form other than dateText()'s, or an unknown provenance, fails.
    static std::optional<IdentityRecord> fromJson(
        const QJsonValue &value, JsonDecodeError *error = nullptr, const QString &path = {});

    // The one date form of the store file: "2025-01-31T08:00:00Z" (UTC, whole seconds; a
    // fraction is dropped).
    static QString dateText(const QDateTime &date);
    // Accepts exactly that form, nothing else (no fraction, no offset, no lower-case letters).
    static std::optional<QDateTime> parseDate(const QString &text);
};

} // namespace Quorrel
