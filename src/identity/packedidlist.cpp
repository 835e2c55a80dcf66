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
    for (const QString &id : ids) {
        quint64 high = 0;
        quint64 low = 0;
        if (HexText::parseUuid(id, high, low)) {
            bytes.append(uuidId);
            appendRaw(bytes, high);
            appendRaw(bytes, low);
        } else {
            bytes.append(textId);
            appendRaw(bytes, qint32(id.size()));
            bytes.append(reinterpret_cast<const char *>(id.utf16()), 2 * id.size());
        }
    }
    // Exactly as long as the ids: kept for every note.
    m_bytes = QByteArray(bytes.constData(), bytes.size());
}

QStringList PackedIdList::toList() const
{
    QStringList ids;
    ids.reserve(m_count);
    const char *at = m_bytes.constData();
    const char *const end = at + m_bytes.size();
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
