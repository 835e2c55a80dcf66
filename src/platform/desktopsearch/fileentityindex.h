#pragma once
// The desktop-search index as private files of JSON lines, one file per entity type: a change
// appends one line (the records handed in, or the ids dropped), and a file is written whole
// only when it is emptied or has outgrown what it holds. A type's file is read back when that
// type is first searched or changed. The running program answers the desktop's searches from
// the copy it holds in memory. Any thread: changes are serialised, searches run beside them.

#include <atomic>
#include <mutex>
#include <unordered_map>

#include <QHash>
#include <QList>

#include "platform/desktopsearch/entityentrytable.h"
#include "platform/desktopsearch/entityindex.h"
#include "platform/files/posixfile.h"

namespace Quorrel {

class FileEntityIndex final : public EntityIndex {
public:
    // `folder` empty: the index lives in memory only. A file is never appended to past
    // `fileCap` bytes, the most it is read back at: it is written whole instead.
    explicit FileEntityIndex(QString folder, qint64 fileCap = PosixFile::ownFileLimit);
    ~FileEntityIndex() override;
    Q_DISABLE_COPY_MOVE(FileEntityIndex)

    // "<data folder>/Search"; empty when there is no data folder.
    static QString defaultPath();
    // The file of one entity type in `folder`: "<type>.jsonl".
    static QString filePath(const QString &folder, const QString &type);
    // The single file earlier versions kept every type in, removed at the first change.
    static constexpr QStringView legacyFileName = u"entities.json";

    bool isAvailable() const override { return true; }
    std::optional<QString> deleteEntities(const QString &type, const QStringList &ids) override;
    std::optional<QString> deleteAllEntities(const QString &type) override;
    std::optional<QString> indexEntities(
        const QString &type, const QList<EntityIndexRecord> &records) override;

    // The entities of `type` in which every term, case-folded, appears in the title, the
    // description or one keyword. Those whose title starts with the first term come first,
    // then by due date (none last), then by title; at most `limit`. No terms match nothing.
    QList<EntityIndexRecord> search(const QString &type, const QStringList &terms, int limit) const;
    // The entities of `type` with these ids, in their order; unknown ids are left out.
    QList<EntityIndexRecord> records(const QString &type, const QStringList &ids) const;
    // The bytes the entries of `type` keep beside their fixed slots: their ids and texts.
    qsizetype textBytes(const QString &type) const;

    // How many records have been turned into file text since the index was made: each once,
    // when it is handed in or read from the file, however often the file is written.
    quint64 serializedRecords() const { return m_serializedRecords.load(); }

private:
    struct TypeIndex {
        // Each entry keeps the record's texts as the file holds them, UTF-8, without its id
        // or the names of its fields, then its folded block: the title, the description and
        // each keyword, canonically composed and case-folded, in UTF-8 and each after a NUL,
        // to match against instead of a string each; none where that is the texts as stored
        // with their ASCII letters made small.
        EntityEntryTable entries;
        bool loaded = false;
        // The size the file was left at by this index; -1 when it is to be written whole
        // before anything is appended (not written yet, unreadable, or a write failed).
        qint64 fileBytes = -1;
        // About what the file would take written whole.
        qint64 liveBytes = 0;
    };
    // Entries made from records, outside the lock: their texts one after another.
    struct PreparedEntries {
        QByteArray texts;
        struct Placed {
            qsizetype start = 0;
            qint32 storedSize = 0;
            qint32 foldedSize = 0;
            qint64 dueMSecs = EntityEntryTable::noDue;
            qint32 jsonSize = 0;
        };
        QList<Placed> entries;

        EntityEntryTable::Entry at(qsizetype i) const;
    };

    // Adds the entry of `record` to `prepared`; appends its text in the file to `json`.
    void prepare(
        const EntityIndexRecord &record, PreparedEntries &prepared, QByteArray &json) const;
    static EntityIndexRecord recordOf(const QString &id, QByteArrayView stored);
    // The index of `type`, read from its file the first time; call it holding m_mutex.
    TypeIndex &loadLocked(const QString &type) const;
    void readFile(const QString &type, TypeIndex &index) const;
    // Applies `apply` to the index of `type` and writes `line` (no newline) or, where an
    // append will not do, the whole file.
    template <typename Change>
    std::optional<QString> change(const QString &type, const QByteArray &line, Change &&apply);
    // Appends to a file this index left at `expectedBytes`; false, having written nothing
    // that counts, when the file is not as it was left.
    bool append(const QString &type, const QByteArray &line, qint64 expectedBytes) const;
    // Writes the file of `type` from `entries`, which no change touches meanwhile; gives its
    // size, or none with the failure.
    std::optional<qint64> rewrite(
        const QString &type, const EntityEntryTable &entries, QString *failure) const;
    void removeLegacyFile();

    const QString m_folder;
    const qint64 m_fileCap;
    // Held by a change from its start to its write, so the files follow the changes' order.
    std::mutex m_writeMutex;
    bool m_legacyChecked = false;
    // Guards the entries; never held while a file is written.
    mutable std::mutex m_mutex;
    // Node-based: a type's index stays where it is while a search adds another type, so a
    // rewrite reads it outside the lock.
    mutable std::unordered_map<QString, TypeIndex> m_types;
    mutable std::atomic<quint64> m_serializedRecords { 0 };
};

} // namespace Quorrel
