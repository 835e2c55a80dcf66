/*
 * Packs ids one after another, each as a tag byte and its payload, and reads them back in the same
 * order. Nothing separates the records, so appendPacked() and unpacked() must agree on every size.
 * Numbers keep the machine's own byte order, so the bytes are no portable format.
 */
#include "identity/packedidlist.h"

#include <cstring>

#include "identity/hextext.h"

namespace Quorrel {

namespace {

constexpr char uuidId = 'u';
constexpr char textId = 't';

template <typename Value> void appendRaw(QByteArray &out, const Value &value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof(Value));
}

// Copied out, not cast, because after a one-byte tag the value may be unaligned.
template <typename Value> Value readRaw(const char *at)
{
    Value value;
    std::memcpy(&value, at, sizeof(Value));
    return value;
}

} // namespace

PackedIdList::PackedIdList(const QStringList &ids)
    : m_count(ids.size())
{
    QByteArray bytes;
    appendPacked(bytes, ids);
    // Exactly as long as the ids: kept for every note.
    m_bytes = QByteArray(bytes.constData(), bytes.size());
}

void PackedIdList::appendPacked(QByteArray &out, const QStringList &ids)
{
    for (const QString &id : ids) {
        quint64 high = 0;
        quint64 low = 0;
        if (HexText::parseUuid(id, high, low)) {
            out.append(uuidId);
            appendRaw(out, high);
            appendRaw(out, low);
        } else {
            // The length counts UTF-16 units, not bytes: "ab" takes 1 + 4 + 4 = 9 bytes, a UUID 1
            // + 16 = 17.
            out.append(textId);
            appendRaw(out, qint32(id.size()));
            out.append(reinterpret_cast<const char *>(id.utf16()), 2 * id.size());
        }
    }
}

QStringList PackedIdList::toList() const
{
    return unpacked(m_bytes, m_count);
}

QStringList PackedIdList::unpacked(QByteArrayView bytes, qsizetype count)
{
    QStringList ids;
    ids.reserve(count);
    const char *at = bytes.data();
    const char *const end = at + bytes.size();
    // The bytes end the loop and count only reserves room, so the view must end exactly where a
    // record does.
    while (at != end) {
        if (*at++ == uuidId) {
            ids.append(HexText::uuidText(readRaw<quint64>(at), readRaw<quint64>(at + 8)));
            at += 16;
        } else {
            const auto units = readRaw<qint32>(at);
            at += sizeof(qint32);
            QString id(units, Qt::Uninitialized);
            std::memcpy(id.data(), at, 2 * units);
            ids.append(id);
            at += 2 * units;
        }
    }
    return ids;
}

} // namespace Quorrel
