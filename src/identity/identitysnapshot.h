#pragma once
// The content of one vault's identity store file: its records with when and by which run they
// were saved. Plain value; any thread.

#include <functional>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QThreadPool>

#include "identity/identityrecord.h"
#include "identity/identityrecordtable.h"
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
    // The same text for a snapshot of `records` in their file order
    // (IdentityRecordTable::Sorted), encoded in parts on this thread and the idle threads of
    // `helpers` (none: this thread alone) without collecting the records first.
    static QByteArray toJson(int version, const QDateTime &savedAt, const QString &launchID,
        const IdentityRecordTable &records, QThreadPool *helpers = nullptr);
    // Strict: not JSON, a missing or mistyped key, a date in another form or any record
    // that does not decode fails the whole snapshot; a record whose path is not
    // IdentityRecord::isSafeRelativePath() is left out. The version is not checked here.
    static std::optional<IdentitySnapshot> fromJson(
        const QByteArray &data, JsonDecodeError *error = nullptr);
    // fromJson() without collecting the records: sets the header's version, date and launch
    // id, tells `expect` how many records follow and hands each kept one to `take` in file
    // order. False when the snapshot does not decode; some records may have been taken.
    static bool decode(const QByteArray &data, IdentitySnapshot &header,
        const std::function<void(qsizetype count)> &expect,
        const std::function<void(const IdentityRecord &record)> &take,
        JsonDecodeError *error = nullptr);
};

} // namespace Quorrel
