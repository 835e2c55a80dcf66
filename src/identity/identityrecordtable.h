#pragma once
// The active vault's identity records indexed by id and listed per note, packed: ids that are
// UUIDs and digests of 16 hex digits are kept as numbers, every other text once. Implicitly
// shared value; guarded by the identity store's lock.

#include <optional>
#include <vector>

#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

#include "identity/identityrecord.h"

namespace Quorrel {

class IdentityRecordTable {
    struct Data;

public:
    IdentityRecordTable();
    IdentityRecordTable(const IdentityRecordTable &other);
    IdentityRecordTable(IdentityRecordTable &&other) noexcept;
    IdentityRecordTable &operator=(const IdentityRecordTable &other);
    IdentityRecordTable &operator=(IdentityRecordTable &&other) noexcept;
    ~IdentityRecordTable();

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    bool contains(const QString &id) const;
    std::optional<IdentityRecord> find(const QString &id) const;
    // A default record when there is none with the id.
    IdentityRecord value(const QString &id) const;
    QStringList ids() const;
    // Every record, in no particular order.
    QList<IdentityRecord> records() const;
    // How many records are live.
    qsizetype countLive() const;
    // The records in the store file's order: by path, then line, then id, comparing texts by
    // Unicode scalar value, so that equal content gives equal bytes. Read one at a time into
    // a record whose buffers are reused; any number of threads may read at once.
    class Sorted {
    public:
        explicit Sorted(const IdentityRecordTable &table);
        ~Sorted();
        Q_DISABLE_COPY_MOVE(Sorted)
        qsizetype size() const { return qsizetype(m_order.size()); }
        void read(qsizetype index, IdentityRecord &record) const;

    private:
        // The table's records as they were when sorted.
        const QSharedDataPointer<Data> m_data;
        const std::vector<qint32> m_order;
    };
    // All of them, collected.
    QList<IdentityRecord> sortedRecords() const;

    // Replaces the record with the same id, which keeps its place in its note's list unless
    // the note differs (then it moves to the end of the new note's list), or adds the record
    // at the end of its note's list.
    void insert(const IdentityRecord &record);
    // As insert(), but a replaced record always moves to the end of its note's list: a file
    // read in order keeps the last of equal ids, where it stands.
    void append(const IdentityRecord &record);
    void remove(const QString &id);
    void reserve(qsizetype size);
    // How many records the table holds without growing.
    qsizetype capacity() const;
    // The bytes the normalised texts take, those of replaced and removed records included.
    qsizetype normalizedTextBytes() const;

    // The ids of the note's records in list order; the notes that have records.
    QStringList idsOf(const QString &path) const;
    QList<IdentityRecord> recordsOf(const QString &path) const;
    // What each of the note's records' lines read at the last reconcile, in recordsOf()'s
    // order, as setRawTextHash() was given it; 0 where not known.
    QList<quint64> rawTextHashesOf(const QString &path) const;
    // Remembers a value of the raw text the record's line read (when it was last matched):
    // a line looked up again with the same text has the record's verification digest. Storing
    // the record again forgets it; not saved, and not part of the record's value.
    void setRawTextHash(const QString &id, quint64 hash);
    bool hasNote(const QString &path) const;
    // The table's own text equal to `path` when it holds one, else `path`: a note's key kept
    // elsewhere shares it instead of being a second copy of the same path.
    QString sharedPath(const QString &path) const;
    QStringList notes() const;
    // Lists the note's records in this order; ids without a record of the note are left out,
    // and the note's records not named keep their places after those named.
    void setListing(const QString &path, const QStringList &ids);

    // The same records (however they are listed).
    bool operator==(const IdentityRecordTable &other) const;

private:
    QSharedDataPointer<Data> d;
};

} // namespace Quorrel
