#pragma once
// The content of one vault's identity store file: its records with when and by which run they
// were saved. Plain value; any thread.

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "identity/identityrecord.h"
#include "model/jsonreader.h"

namespace Quorrel {

struct IdentitySnapshot {
    static constexpr int currentVersion = 2;

    int version = currentVersion;
    QDateTime savedAt;
    QString launchID;
    QList<IdentityRecord> records;

    bool operator==(const IdentitySnapshot &) const = default;

    // Compact UTF-8 JSON; the records are written in the order given.
    QByteArray toJson() const;
    // Strict: not JSON, a missing or mistyped key, a date in another form or any record
    // that does not decode fails the whole snapshot; a record whose path is not
    // IdentityRecord::isSafeRelativePath() is left out. The version is not checked here.
    static std::optional<IdentitySnapshot> fromJson(
        const QByteArray &data, JsonDecodeError *error = nullptr);
};

} // namespace Quorrel
