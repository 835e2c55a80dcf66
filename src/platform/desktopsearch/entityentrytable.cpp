#include "platform/desktopsearch/entityentrytable.h"

#include <algorithm>
#include <cstring>

#include <QHashFunctions>

namespace Quorrel {

namespace {

constexpr char latin1Id = 'L';
constexpr char utf16Id = 'U';
constexpr char uuidId = 'u';
constexpr qsizetype uuidTextSize = 36;
constexpr qsizetype uuidBytes = 16;

bool isUuidDash(qsizetype i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

// The value of a lower-case hex digit; -1 for anything else.
int lowerHexValue(char16_t unit)
{
    return unit < 0x80 ? int(QByteArrayView("0123456789abcdef").indexOf(char(unit))) : -1;
}

// The 16 bytes of a UUID written as the program writes one (lower case, with dashes), in the
// order of its digits, so that they compare as its text does; false for any other text, which
// is kept as it is so that it comes back exactly.
bool packUuid(QStringView id, char *out)
{
    if (id.size() != uuidTextSize)
        return false;
    int pending = -1;
    for (qsizetype i = 0; i < uuidTextSize; ++i) {
        if (isUuidDash(i)) {
            if (id[i] != u'-')
                return false;
            continue;
        }
        const int value = lowerHexValue(id[i].unicode());
        if (value < 0)
            return false;
        if (pending < 0) {
            pending = value;
        } else {
            *out++ = char((pending << 4) | value);
            pending = -1;
        }
    }
    return true;
}

// Appends `value` seven bits a byte, low bits first, the high bit set on all but the last.
void appendVarint(std::vector<char> &out, quint64 value)
{
    while (value >= 0x80) {
        out.push_back(char(value | 0x80));
        value >>= 7;
    }
    out.push_back(char(value));
}

quint64 readVarint(const char *&at)
{
    quint64 value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = uchar(*at++);
        value |= quint64(byte & 0x7F) << shift;
        if (byte < 0x80)
            return value;
    }
}

// A due date as kept: 0 for none, else its signed value folded into an unsigned one (small
// either side of zero) plus one. Dates of these years take six bytes, none takes one.
quint64 encodedDue(qint64 msecs)
{
    if (msecs == EntityEntryTable::noDue)
        return 0;
    return ((quint64(msecs) << 1) ^ quint64(msecs >> 63)) + 1;
}

qint64 decodedDue(quint64 kept)
{
    if (kept == 0)
        return EntityEntryTable::noDue;
    const quint64 folded = kept - 1;
    return qint64((folded >> 1) ^ (~(folded & 1) + 1));
}

// Removed entries' bytes are kept until they are this many and outweigh the live ones: one
// note's change then never copies the whole block.
constexpr qsizetype compactFloor = 1024 * 1024;

} // namespace

QByteArrayView EntityEntryTable::encodedId(QStringView id)
{
    // Reused by the caller's thread: every lookup encodes its id.
    thread_local QByteArray buffer;
    buffer.resize(1 + uuidBytes);
    if (packUuid(id, buffer.data() + 1)) {
        buffer[0] = uuidId;
        return buffer;
    }
    const bool latin1
        = std::all_of(id.begin(), id.end(), [](QChar c) { return c.unicode() < 0x100; });
    if (latin1) {
        buffer.resize(1 + id.size());
        buffer[0] = latin1Id;
        std::transform(
            id.begin(), id.end(), buffer.begin() + 1, [](QChar c) { return char(c.unicode()); });
    } else {
        buffer.resize(1 + 2 * id.size());
        buffer[0] = utf16Id;
        std::memcpy(buffer.data() + 1, id.utf16(), 2 * id.size());
    }
    return buffer;
}

QString EntityEntryTable::id(qsizetype slot) const
{
    const QByteArrayView bytes = idBytes(m_slots[slot]).sliced(1);
    const char kind = idBytes(m_slots[slot]).front();
    if (kind == latin1Id)
        return QString::fromLatin1(bytes);
    if (kind == uuidId) {
        static constexpr char16_t digits[] = u"0123456789abcdef";
        QString result(uuidTextSize, Qt::Uninitialized);
        QChar *out = result.data();
        for (qsizetype i = 0; i < uuidBytes; ++i) {
            // The dashes fall after the 4th, 6th, 8th and 10th bytes.
            if (i == 4 || i == 6 || i == 8 || i == 10)
                *out++ = u'-';
            *out++ = QChar(digits[uchar(bytes[i]) >> 4]);
            *out++ = QChar(digits[uchar(bytes[i]) & 0xF]);
        }
        return result;
    }
    QString result(bytes.size() / 2, Qt::Uninitialized);
    std::memcpy(result.data(), bytes.data(), bytes.size());
    return result;
}

int EntityEntryTable::compareIds(qsizetype slotA, qsizetype slotB) const
{
    const QByteArrayView a = idBytes(m_slots[slotA]);
    const QByteArrayView b = idBytes(m_slots[slotB]);
    // Latin-1 bytes order as their UTF-16 units do, and so do a UUID's bytes as its digits;
    // the rare other pairs are made again.
    if (a.front() == b.front() && (a.front() == latin1Id || a.front() == uuidId))
        return a.compare(b);
    return QString::compare(id(slotA), id(slotB));
}

EntityEntryTable::Layout EntityEntryTable::layoutAt(Slot slot) const
{
    const char *const start = m_bytes.data() + slot;
    const char *at = start;
    Layout layout;
    layout.idSize = quint32(readVarint(at));
    layout.storedSize = quint32(readVarint(at));
    layout.foldedSize = quint32(readVarint(at));
    layout.jsonSize = qint32(quint32(readVarint(at)));
    layout.dueMSecs = decodedDue(readVarint(at));
    layout.idStart = slot + quint64(at - start);
    return layout;
}

QByteArrayView EntityEntryTable::idBytes(Slot slot) const
{
    const Layout layout = layoutAt(slot);
    return QByteArrayView(m_bytes.data() + layout.idStart, layout.idSize);
}

EntityEntryTable::Entry EntityEntryTable::entryAt(Slot slot) const
{
    const Layout layout = layoutAt(slot);
    const char *stored = m_bytes.data() + layout.idStart + layout.idSize;
    return { QByteArrayView(stored, layout.storedSize),
        QByteArrayView(stored + layout.storedSize, layout.foldedSize), layout.dueMSecs,
        layout.jsonSize };
}

size_t EntityEntryTable::hashOf(QByteArrayView encoded) const
{
    return qHash(encoded, 0);
}

size_t EntityEntryTable::positionOf(QByteArrayView encoded) const
{
    const size_t mask = m_table.size() - 1;
    size_t position = hashOf(encoded) & mask;
    while (const quint32 held = m_table[position]) {
        if (idBytes(m_slots[held - 1]) == encoded)
            return position;
        position = (position + 1) & mask;
    }
    return position;
}

void EntityEntryTable::rehash(size_t capacity)
{
    m_table.assign(capacity, 0);
    const size_t mask = capacity - 1;
    for (qsizetype slot = 0; slot < qsizetype(m_slots.size()); ++slot) {
        if (m_slots[slot] == freeSlot)
            continue;
        size_t position = hashOf(idBytes(m_slots[slot])) & mask;
        while (m_table[position] != 0)
            position = (position + 1) & mask;
        m_table[position] = quint32(slot + 1);
    }
}

void EntityEntryTable::reserve(qsizetype count, qsizetype bytes)
{
    if (size_t(bytes) > m_bytes.capacity())
        m_bytes.reserve(bytes);
    size_t capacity = std::max<size_t>(m_table.size(), 16);
    while (3 * capacity < size_t(4 * count))
        capacity *= 2;
    if (capacity != m_table.size())
        rehash(capacity);
    if (size_t(count) > m_slots.size())
        m_slots.reserve(count);
}

std::optional<qint32> EntityEntryTable::insert(QStringView id, const Entry &entry)
{
    if (3 * m_table.size() < size_t(4 * (m_count + 1)))
        reserve(m_count + 1);
    const QByteArrayView encoded = encodedId(id);
    const size_t position = positionOf(encoded);
    std::optional<qint32> replaced;
    quint32 slotIndex = 0;
    if (const quint32 held = m_table[position]) {
        slotIndex = held - 1;
        const Layout old = layoutAt(m_slots[slotIndex]);
        replaced = old.jsonSize;
        m_deadBytes += qsizetype(old.end() - m_slots[slotIndex]);
    } else if (!m_freeSlots.empty()) {
        slotIndex = m_freeSlots.back();
        m_freeSlots.pop_back();
        ++m_count;
    } else {
        slotIndex = quint32(m_slots.size());
        m_slots.push_back(freeSlot);
        ++m_count;
    }
    m_table[position] = slotIndex + 1;
    m_slots[slotIndex] = m_bytes.size();
    appendVarint(m_bytes, quint64(encoded.size()));
    appendVarint(m_bytes, quint64(entry.stored.size()));
    appendVarint(m_bytes, quint64(entry.folded.size()));
    appendVarint(m_bytes, quint32(entry.jsonSize));
    appendVarint(m_bytes, encodedDue(entry.dueMSecs));
    m_bytes.insert(m_bytes.end(), encoded.begin(), encoded.end());
    m_bytes.insert(m_bytes.end(), entry.stored.begin(), entry.stored.end());
    m_bytes.insert(m_bytes.end(), entry.folded.begin(), entry.folded.end());
    if (replaced)
        compactIfWasteful();
    return replaced;
}

std::optional<qint32> EntityEntryTable::remove(QStringView id)
{
    if (m_table.empty())
        return std::nullopt;
    size_t position = positionOf(encodedId(id));
    const quint32 held = m_table[position];
    if (held == 0)
        return std::nullopt;
    Slot &slot = m_slots[held - 1];
    const Layout layout = layoutAt(slot);
    const qint32 jsonSize = layout.jsonSize;
    m_deadBytes += qsizetype(layout.end() - slot);
    slot = freeSlot;
    m_freeSlots.push_back(held - 1);
    --m_count;
    // Linear probing without markers of removal: the entries after the hole that would be
    // found before it move back into it.
    const size_t mask = m_table.size() - 1;
    m_table[position] = 0;
    for (size_t next = (position + 1) & mask; m_table[next] != 0; next = (next + 1) & mask) {
        const size_t home = hashOf(idBytes(m_slots[m_table[next] - 1])) & mask;
        // Whether `home` lies cyclically in (position, next]: the entry stays where it is.
        const bool stays = position <= next ? (position < home && home <= next)
                                            : (position < home || home <= next);
        if (stays)
            continue;
        m_table[position] = m_table[next];
        m_table[next] = 0;
        position = next;
    }
    if (m_count == 0)
        clear();
    else
        compactIfWasteful();
    return jsonSize;
}

std::optional<EntityEntryTable::Entry> EntityEntryTable::find(QStringView id) const
{
    if (m_table.empty())
        return std::nullopt;
    const quint32 held = m_table[positionOf(encodedId(id))];
    if (held == 0)
        return std::nullopt;
    return entryAt(m_slots[held - 1]);
}

void EntityEntryTable::clear()
{
    // Given back, not kept: a cleared index is filled again by a sync that reserves its room.
    std::vector<Slot>().swap(m_slots);
    std::vector<quint32>().swap(m_freeSlots);
    std::vector<quint32>().swap(m_table);
    std::vector<char>().swap(m_bytes);
    m_deadBytes = 0;
    m_count = 0;
}

void EntityEntryTable::compactIfWasteful()
{
    if (m_deadBytes < compactFloor || m_deadBytes < qsizetype(m_bytes.size()) - m_deadBytes)
        return;
    // Moved down in place, in the order they lie: a new block would fault in every page of
    // it, which costs a one-note change that tips the balance far more than the copying.
    // The room stays for the entries that come next.
    std::vector<quint32> byOffset;
    byOffset.reserve(m_count);
    for (quint32 slot = 0; slot < quint32(m_slots.size()); ++slot) {
        if (m_slots[slot] != freeSlot)
            byOffset.push_back(slot);
    }
    std::sort(byOffset.begin(), byOffset.end(),
        [this](quint32 a, quint32 b) { return m_slots[a] < m_slots[b]; });
    quint64 end = 0;
    for (const quint32 index : byOffset) {
        Slot &slot = m_slots[index];
        const quint64 size = layoutAt(slot).end() - slot;
        if (slot != end)
            std::memmove(m_bytes.data() + end, m_bytes.data() + slot, size);
        slot = end;
        end += size;
    }
    m_bytes.resize(end);
    m_deadBytes = 0;
}

} // namespace Quorrel
