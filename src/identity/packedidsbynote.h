#pragma once
// The ids last handed to the desktop search for each note, packed one note after another in
// one byte block as PackedIdList packs them. Kept for every note of the vault while desktop
// search is on, where a packed list per note cost each note an allocation with its headers
// and a hash node of 40 bytes, made among the sync's passing records. Plain value; not
// thread-safe.

#include <optional>

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QUrl>

#include "identity/packedplace.h"

namespace Quorrel {

class PackedIdsByNote final {
public:
    qsizetype size() const { return m_places.size(); }
    void reserve(qsizetype notes) { m_places.reserve(notes); }
    // Keeps `ids` as the note's, in their order, in place of what it had.
    void insert(const QUrl &note, const QStringList &ids);
    // The note's ids, then forgotten; none when the note has none kept, not even an empty list.
    std::optional<QStringList> take(const QUrl &note);
    void clear();

    // Every note's ids, unpacked.
    QHash<QUrl, QStringList> toHash() const;
    // The bytes the block holds: the live ids, and those of replaced and forgotten notes until
    // they outweigh the live ones.
    qsizetype blockBytes() const { return m_bytes.size(); }

private:
    using Place = PackedPlace;

    QByteArrayView bytesAt(const Place &place) const;
    // Counts the bytes of a place taken out of the hash as gone.
    void forget(const Place &place);

    QHash<QUrl, Place> m_places;
    QByteArray m_bytes;
    qsizetype m_deadBytes = 0;
};

} // namespace Quorrel
