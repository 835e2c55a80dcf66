#include "identity/packedidsbynote.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "identity/packedidlist.h"

namespace Quorrel {

namespace {

// Forgotten ids are kept until they are this many bytes and outweigh the live ones: one
// note's change then never moves the whole block.
constexpr qsizetype compactFloor = 256 * 1024;

} // namespace

QByteArrayView PackedIdsByNote::bytesAt(const Place &place) const
{
    return QByteArrayView(m_bytes).sliced(place.offset, place.bytes);
}

void PackedIdsByNote::insert(const QUrl &note, const QStringList &ids)
{
    if (const auto existing = m_places.constFind(note); existing != m_places.cend()) {
        const Place replaced = *existing;
        m_places.erase(existing);
        forget(replaced);
    }
    Place place;
    place.offset = m_bytes.size();
    place.count = quint32(ids.size());
    PackedIdList::appendPacked(m_bytes, ids);
    place.bytes = quint32(m_bytes.size() - place.offset);
    m_places.insert(note, place);
}

std::optional<QStringList> PackedIdsByNote::take(const QUrl &note)
{
    const auto found = m_places.constFind(note);
    if (found == m_places.cend())
        return std::nullopt;
    const Place place = *found;
    m_places.erase(found);
    QStringList ids = PackedIdList::unpacked(bytesAt(place), place.count);
    forget(place);
    return ids;
}

void PackedIdsByNote::clear()
{
    m_places = {};
    m_bytes = QByteArray();
    m_deadBytes = 0;
}

QHash<QUrl, QStringList> PackedIdsByNote::toHash() const
{
    QHash<QUrl, QStringList> result;
    for (auto note = m_places.cbegin(); note != m_places.cend(); ++note)
        result.insert(note.key(), PackedIdList::unpacked(bytesAt(*note), note->count));
    return result;
}

void PackedIdsByNote::forget(const Place &place)
{
    m_deadBytes += place.bytes;
    if (m_places.isEmpty()) {
        clear();
        return;
    }
    if (m_deadBytes < compactFloor || m_deadBytes < m_bytes.size() - m_deadBytes)
        return;
    // Moved down in place, in the order they lie; the room stays for the notes that come
    // next. The place forgotten is out of the hash already.
    std::vector<Place *> byOffset;
    byOffset.reserve(m_places.size());
    for (Place &each : m_places)
        byOffset.push_back(&each);
    std::sort(byOffset.begin(), byOffset.end(),
        [](const Place *a, const Place *b) { return a->offset < b->offset; });
    qsizetype end = 0;
    char *const data = m_bytes.data();
    for (Place *each : byOffset) {
        if (each->offset != end)
            std::memmove(data + end, data + each->offset, each->bytes);
        each->offset = end;
        end += each->bytes;
    }
    m_bytes.truncate(end);
    m_deadBytes = 0;
}

} // namespace Quorrel
