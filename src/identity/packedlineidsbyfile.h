#pragma once
// The ids a reconcile pass gave the task lines of each note, packed one note after another in
// one byte block: each line's number, then the ids as PackedIdList packs them. A pass over a
// whole vault keeps them for every note until the desktop search has taken them; made among
// the store's own lasting allocations, two of them a note left holes the heap could not give
// back once freed (20 MB resident at 100,000 notes). Plain value; not thread-safe.

#include <optional>

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QUrl>

#include "identity/packedplace.h"

namespace Quorrel {

class PackedLineIDsByFile final {
public:
    qsizetype size() const { return m_places.size(); }
    bool isEmpty() const { return m_places.isEmpty(); }
    void reserve(qsizetype files) { m_places.reserve(files); }
    // Keeps the note's line ids in place of any it had.
    void insert(const QUrl &file, const QMap<int, QString> &lineIDs);
    // The note's line ids, unpacked; none when none were kept for it.
    std::optional<QMap<int, QString>> find(const QUrl &file) const;
    void clear();

    // The bytes the block holds: 4 for each line's number and its packed id.
    qsizetype blockBytes() const { return m_bytes.size(); }

private:
    // `count` is the note's lines.
    QHash<QUrl, PackedPlace> m_places;
    QByteArray m_bytes;
};

} // namespace Quorrel
