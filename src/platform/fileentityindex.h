#pragma once
// The desktop-search index as one JSON file, private to the user, replaced atomically on every
// change from each record's text kept since it came in, and read back when first used; the
// running program answers the desktop's searches from the copy it holds in memory. Any thread:
// changes are serialised, searches run beside them.

#include <atomic>
#include <mutex>

#include <QHash>

#include "platform/entityindex.h"

namespace Quorrel {

class FileEntityIndex final : public EntityIndex {
public:
    // `path` empty: the index lives in memory only.
    explicit FileEntityIndex(QString path);
    ~FileEntityIndex() override;
    Q_DISABLE_COPY_MOVE(FileEntityIndex)

    // "<data folder>/Search/entities.json"; empty when there is no data folder.
    static QString defaultPath();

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

    // How many records have been turned into file text since the index was made: each once,
    // when it is handed in or read from the file, however often the file is written.
    quint64 serializedRecords() const { return m_serializedRecords.load(); }

private:
    struct Entry {
        // The record as it stands in the file, UTF-8: the file is these joined, and the
        // record is read back from it for the few that a search or a lookup answers.
        QByteArray json;
        // Milliseconds since the epoch; none sorts last.
        std::optional<qint64> due;
        // Case-folded, for matching.
        QString title;
        QString description;
        QStringList keywords;
    };
    using Entries = QHash<QString, QHash<QString, Entry>>;

    Entry entryFor(const EntityIndexRecord &record) const;
    static EntityIndexRecord recordOf(const Entry &entry);
    static bool matches(const Entry &entry, const QStringList &foldedTerms);
    void loadLocked() const;
    // Writes the file from the current entries; call it holding m_writeMutex only.
    std::optional<QString> save();
    template <typename Change> std::optional<QString> change(Change &&apply);

    const QString m_path;
    // Held by a change from its start to its write, so the file follows the changes' order.
    std::mutex m_writeMutex;
    // Guards the entries; never held while the file is written.
    mutable std::mutex m_mutex;
    mutable bool m_loaded = false;
    mutable Entries m_entries;
    mutable std::atomic<quint64> m_serializedRecords { 0 };
};

} // namespace Quorrel
