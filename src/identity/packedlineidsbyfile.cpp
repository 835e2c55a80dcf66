/*
 * Appends each note's line numbers and then its ids to one shared block, and finds them again
 * through the offset, byte length and count hashed under its URL.
 */
#include "identity/packedlineidsbyfile.h"

#include <cstring>

#include "identity/packedidlist.h"

namespace Quorrel {

void PackedLineIDsByFile::insert(const QUrl &file, const QMap<int, QString> &lineIDs)
{
    PackedPlace place;
    place.offset = m_bytes.size();
    place.count = quint32(lineIDs.size());
    // Keys and values() both run in ascending line order, so the i-th number belongs to the i-th
    // id.
    for (auto line = lineIDs.keyBegin(); line != lineIDs.keyEnd(); ++line) {
        const int number = *line;
        m_bytes.append(reinterpret_cast<const char *>(&number), sizeof(int));
    }
    PackedIdList::appendPacked(m_bytes, lineIDs.values());
    place.bytes = quint32(m_bytes.size() - place.offset);
    m_places.insert(file, place);
}

std::optional<QMap<int, QString>> PackedLineIDsByFile::find(const QUrl &file) const
{
    const auto found = m_places.constFind(file);
    if (found == m_places.cend())
        return std::nullopt;
    const QByteArrayView bytes = QByteArrayView(m_bytes).sliced(found->offset, found->bytes);
    // With 3 lines and a 4-byte int, the ids start at byte 12.
    const qsizetype numbersSize = qsizetype(found->count) * qsizetype(sizeof(int));
    const QStringList ids
        = PackedIdList::unpacked(bytes.sliced(numbersSize), qsizetype(found->count));
    QMap<int, QString> result;
    for (qsizetype i = 0; i < qsizetype(found->count); ++i) {
        int number = 0;
        // Copied out because a note starts wherever the previous ids ended, perhaps unaligned for
        // an int.
        std::memcpy(&number, bytes.data() + i * qsizetype(sizeof(int)), sizeof(int));
        result.insert(number, ids.at(i));
    }
    return result;
}

void PackedLineIDsByFile::clear()
{
    m_places = {};
    m_bytes = QByteArray();
}

} // namespace Quorrel
