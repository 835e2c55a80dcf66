#include "identity/identityrecordtable.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <QHash>
#include <QSet>
#include <QTimeZone>

#include "identity/hextext.h"

namespace Quorrel {

namespace {

constexpr qint64 noDate = std::numeric_limits<qint64>::min();

// Which of a slot's packed values are indexes of texts rather than numbers.
enum Form : quint8 {
    idIsText = 1,
    identityDigestIsText = 2,
    verificationDigestIsText = 4,
    fuzzy = 8,
    // The record was missed: what it remembers of that is held apart.
    missed = 16,
};

// One record; the texts that are not numbers are indexes into Data::texts.
struct Slot {
    quint64 idHigh = 0;
    quint64 idLow = 0;
    quint64 identityDigest = 0;
    quint64 verificationDigest = 0;
    // What the record's line read at its last reconcile, as setRawTextHash() was given it;
    // 0: not known. Every other change of the record forgets it.
    quint64 rawTextHash = 0;
    // -1: a free slot.
    qint32 path = -1;
    qint32 lineIndex = 0;
    // The normalised text as UTF-8 in Data::chunks (read only to measure similarity and to
    // save): a block of its own per record cost more in headers than the text itself.
    quint32 textAt = 0;
    // longText: held in Data::longTexts instead.
    quint32 textSize : 24 = 0;
    quint32 forms : 8 = 0;
};

// One per task line of the vault, held in one array: a byte here is a byte per task.
static_assert(sizeof(Slot) <= 56 || sizeof(void *) != 8);

constexpr quint32 longText = (1u << 24) - 1;

// What a record remembers of being missed. Nearly every record is live and has none of it,
// so it is kept beside the slots, only for the records that have it.
struct Miss {
    qint64 firstMissAt = noDate;
    qint64 lastMissAt = noDate;
    qint32 missCount = 0;
    // -1: none.
    qint32 firstMissLaunchID = -1;

    bool operator==(const Miss &) const = default;
};

struct IdKey {
    quint64 high = 0;
    quint64 low = 0;
    bool isText = false;

    bool operator==(const IdKey &) const = default;
};

quint64 hashOf(const IdKey &key)
{
    // The finaliser of splitmix64 over both halves: UUIDs are random, other ids are small
    // numbers.
    quint64 h
        = key.high * 0x9E3779B97F4A7C15ull ^ (key.low + (key.isText ? 0x632BE59BD9B4E019ull : 0));
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 31);
}

qint64 packDate(const std::optional<QDateTime> &date)
{
    return date ? date->toMSecsSinceEpoch() : noDate;
}

std::optional<QDateTime> unpackDate(qint64 msecs)
{
    if (msecs == noDate)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

// UTF-16 code units reordered so that comparing them orders texts by Unicode scalar value.
int scalarOrderKey(char16_t unit)
{
    if (unit >= 0xE000)
        return unit - 0x800;
    if (unit >= 0xD800)
        return unit + 0x2000;
    return unit;
}

// Orders texts by Unicode scalar value (UTF-16 code-unit order puts U+E000-FFFF after the
// surrogates that stand for scalars above U+FFFF), so that equal content sorts to equal bytes.
int compareByScalars(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y)
            return scalarOrderKey(x) < scalarOrderKey(y) ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace

struct IdentityRecordTable::Data : QSharedData {
    std::vector<Slot> slots;
    std::vector<qint32> freeSlots;
    // By slot, for the slots marked `missed`.
    QHash<qint32, Miss> misses;
    // The slots by id: open addressing over slot numbers (-1 empty), probed linearly, at most
    // three quarters full. A hash of nodes would take some 40 bytes per record.
    std::vector<qint32> buckets;
    qsizetype count = 0;
    // Note paths, launch ids and the ids and digests that are not numbers, each once; a
    // table only grows them while it lives.
    QList<QString> texts;
    // The texts by value: open addressing over their indexes (-1 empty), probed linearly, at
    // most three quarters full. A hash of nodes took some 40 bytes per note.
    std::vector<qint32> textBuckets = std::vector<qint32>(16, -1);
    // For each text that is a note's path, the slots of its records in list order.
    std::vector<QList<qint32>> listings;
    // The slots' normalised texts end to end, in chunks that copies of the table share until
    // one of them writes to one: a copy taken for saving costs no copy of the texts. How many
    // bytes the chunks hold, and how many of them no slot holds any more: those are dropped
    // once they are half.
    QList<QByteArray> chunks;
    qsizetype chunkedBytes = 0;
    qsizetype unusedBytes = 0;
    // By slot, the texts too long for a chunk.
    QHash<qint32, QByteArray> longTexts;

    static constexpr qsizetype chunkBytes = 64 * 1024;
    static constexpr qsizetype maxChunks = 64 * 1024;

    QByteArrayView textOf(qint32 index, const Slot &slot) const
    {
        if (slot.textSize == longText) {
            const auto found = longTexts.constFind(index);
            return found == longTexts.cend() ? QByteArrayView() : QByteArrayView(*found);
        }
        if (slot.textSize == 0)
            return {};
        const QByteArray &chunk = chunks.at(qsizetype(slot.textAt >> 16));
        return QByteArrayView(chunk.constData() + (slot.textAt & 0xFFFF), qsizetype(slot.textSize));
    }

    // Where `text` went at the end of `into`: the chunk's number, then the offset in it.
    static std::optional<quint32> appendChunked(QList<QByteArray> &into, QByteArrayView text)
    {
        if (text.size() >= chunkBytes)
            return std::nullopt;
        if (into.isEmpty() || into.last().size() + text.size() > chunkBytes) {
            if (into.size() == maxChunks)
                return std::nullopt;
            into.append(QByteArray());
            into.last().reserve(chunkBytes);
        }
        QByteArray &chunk = into.last();
        const quint32 at = quint32(into.size() - 1) << 16 | quint32(chunk.size());
        chunk.append(text);
        return at;
    }

    void placeText(qint32 index, Slot &slot, QByteArrayView text)
    {
        slot.textAt = 0;
        slot.textSize = 0;
        if (text.isEmpty())
            return;
        if (const std::optional<quint32> at = appendChunked(chunks, text)) {
            slot.textAt = *at;
            slot.textSize = quint32(text.size());
            chunkedBytes += text.size();
            return;
        }
        longTexts.insert(index, text.toByteArray());
        slot.textSize = longText;
    }

    void dropText(qint32 index, Slot &slot)
    {
        if (slot.textSize == longText)
            longTexts.remove(index);
        else
            unusedBytes += slot.textSize;
        slot.textAt = 0;
        slot.textSize = 0;
        if (unusedBytes < chunkBytes || unusedBytes * 2 < chunkedBytes)
            return;
        QList<QByteArray> kept;
        for (qsizetype i = 0; i < qsizetype(slots.size()); ++i) {
            Slot &other = slots[size_t(i)];
            if (other.textSize == longText || other.textSize == 0)
                continue;
            // Fits, as it did among more bytes.
            other.textAt = *appendChunked(kept, textOf(qint32(i), other));
        }
        chunks = std::move(kept);
        chunkedBytes -= unusedBytes;
        unusedBytes = 0;
    }

    qint32 intern(const QString &text)
    {
        size_t bucket = textBucket(text);
        if (textBuckets[bucket] >= 0)
            return textBuckets[bucket];
        const auto index = qint32(texts.size());
        texts.append(text);
        if (size_t(texts.size()) * 4 > textBuckets.size() * 3) {
            rehashTexts(textBuckets.size() * 2);
            bucket = textBucket(text);
        }
        textBuckets[bucket] = index;
        listings.emplace_back();
        return index;
    }

    qint32 textIndex(QStringView text) const { return textBuckets[textBucket(text)]; }

    // The bucket holding the text, else the empty one where it would go.
    size_t textBucket(QStringView text) const
    {
        const size_t mask = textBuckets.size() - 1;
        size_t i = qHash(text) & mask;
        while (textBuckets[i] >= 0 && texts.at(textBuckets[i]) != text)
            i = (i + 1) & mask;
        return i;
    }

    void rehashTexts(size_t size)
    {
        textBuckets.assign(size, -1);
        const size_t mask = size - 1;
        for (qint32 index = 0; index < qint32(texts.size()); ++index) {
            size_t i = qHash(QStringView(texts.at(index))) & mask;
            while (textBuckets[i] >= 0)
                i = (i + 1) & mask;
            textBuckets[i] = index;
        }
    }

    // What `make` gives for each record of the note at `path`, in the note's listing order.
    template <typename T, typename Make> QList<T> listed(const QString &path, Make make) const
    {
        QList<T> out;
        const qint32 index = textIndex(path);
        if (index < 0)
            return out;
        const QList<qint32> &listing = listings[size_t(index)];
        out.reserve(listing.size());
        for (const qint32 slot : listing)
            out.append(make(slots[size_t(slot)]));
        return out;
    }

    std::optional<IdKey> key(const QString &id) const
    {
        IdKey key;
        if (HexText::parseUuid(id, key.high, key.low))
            return key;
        const qint32 index = textIndex(id);
        if (index < 0)
            return std::nullopt;
        return IdKey { 0, quint64(index), true };
    }

    IdKey addKey(const QString &id)
    {
        IdKey key;
        if (HexText::parseUuid(id, key.high, key.low))
            return key;
        return IdKey { 0, quint64(intern(id)), true };
    }

    qint32 slotOf(const QString &id) const
    {
        const auto found = key(id);
        return found ? findSlot(*found) : -1;
    }

    static IdKey keyOf(const Slot &slot)
    {
        return IdKey { slot.idHigh, slot.idLow, bool(slot.forms & idIsText) };
    }

    qint32 findSlot(const IdKey &key) const
    {
        if (buckets.empty())
            return -1;
        const size_t mask = buckets.size() - 1;
        for (size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
            const qint32 slot = buckets[i];
            if (slot < 0 || keyOf(slots[size_t(slot)]) == key)
                return slot;
        }
    }

    // Room for `wanted` slots at most three quarters full.
    void reserveBuckets(qsizetype wanted)
    {
        size_t size = 16;
        while (size * 3 < size_t(wanted) * 4)
            size *= 2;
        if (size <= buckets.size())
            return;
        std::vector<qint32> old(size, -1);
        std::swap(buckets, old);
        for (const qint32 slot : old) {
            if (slot >= 0)
                place(slot);
        }
    }

    void place(qint32 slot)
    {
        const size_t mask = buckets.size() - 1;
        size_t i = hashOf(keyOf(slots[size_t(slot)])) & mask;
        while (buckets[i] >= 0)
            i = (i + 1) & mask;
        buckets[i] = slot;
    }

    void index(qint32 slot)
    {
        reserveBuckets(count + 1);
        place(slot);
        ++count;
    }

    // Before the slot's id is cleared. Later entries of the probe run move up into the hole
    // where their own start allows, so that no search stops short of them.
    void unindex(qint32 slot)
    {
        const size_t mask = buckets.size() - 1;
        size_t hole = hashOf(keyOf(slots[size_t(slot)])) & mask;
        while (buckets[hole] != slot)
            hole = (hole + 1) & mask;
        buckets[hole] = -1;
        for (size_t i = (hole + 1) & mask; buckets[i] >= 0; i = (i + 1) & mask) {
            const size_t start = hashOf(keyOf(slots[size_t(buckets[i])])) & mask;
            // Stays when its start lies cyclically in (hole, i].
            const bool stays
                = hole < i ? (start > hole && start <= i) : (start > hole || start <= i);
            if (!stays) {
                buckets[hole] = buckets[i];
                buckets[i] = -1;
                hole = i;
            }
        }
        --count;
    }

    quint64 packDigest(const QString &digest, Form textForm, quint8 &forms)
    {
        quint64 value = 0;
        if (HexText::parseDigest(digest, value))
            return value;
        forms |= textForm;
        return quint64(intern(digest));
    }

    // Fills the slot at `index` (an alive one keeps its path) with the record.
    void store(qint32 index, const IdentityRecord &record, const IdKey &key)
    {
        Slot packed = pack(record, key);
        Slot &slot = slots[size_t(index)];
        // Stored again after each reconcile, a record nearly always keeps its text.
        const QByteArray text = record.identityNormalizedText.toUtf8();
        if (textOf(index, slot) != QByteArrayView(text)) {
            dropText(index, slot);
            placeText(index, slot, text);
        }
        packed.textAt = slot.textAt;
        packed.textSize = slot.textSize;
        slot = packed;
        const Miss miss { packDate(record.firstMissAt), packDate(record.lastMissAt),
            record.missCount, record.firstMissLaunchID ? intern(*record.firstMissLaunchID) : -1 };
        if (miss == Miss {}) {
            misses.remove(index);
        } else {
            slot.forms |= missed;
            misses.insert(index, miss);
        }
    }

    Miss missOf(const Slot &slot) const
    {
        if (!(slot.forms & missed))
            return {};
        return misses.value(qint32(&slot - slots.data()));
    }

    Slot pack(const IdentityRecord &record, const IdKey &key)
    {
        Slot slot;
        slot.idHigh = key.high;
        slot.idLow = key.low;
        quint8 forms = key.isText ? idIsText : 0;
        slot.identityDigest = packDigest(record.identityDigest, identityDigestIsText, forms);
        slot.verificationDigest
            = packDigest(record.verificationDigest, verificationDigestIsText, forms);
        if (record.provenance == IdentityProvenance::fuzzy)
            forms |= fuzzy;
        slot.forms = forms;
        slot.path = intern(record.relativePath);
        slot.lineIndex = record.lineIndex;
        return slot;
    }

    void setID(QString &text, const Slot &slot) const
    {
        if (slot.forms & idIsText)
            text = texts.at(qsizetype(slot.idLow));
        else
            HexText::writeUuid(text, slot.idHigh, slot.idLow);
    }

    QString id(const Slot &slot) const
    {
        QString text;
        setID(text, slot);
        return text;
    }

    void setDigest(QString &text, quint64 value, bool isText) const
    {
        if (isText)
            text = texts.at(qsizetype(value));
        else
            HexText::writeDigest(text, value);
    }

    IdentityRecord record(const Slot &slot) const
    {
        IdentityRecord record;
        fill(slot, record);
        return record;
    }

    // Reuses the record's own text buffers where it can.
    void fill(const Slot &slot, IdentityRecord &record) const
    {
        setID(record.id, slot);
        record.relativePath = texts.at(slot.path);
        record.lineIndex = slot.lineIndex;
        setDigest(record.identityDigest, slot.identityDigest, slot.forms & identityDigestIsText);
        setDigest(record.verificationDigest, slot.verificationDigest,
            slot.forms & verificationDigestIsText);
        const QByteArrayView text = textOf(qint32(&slot - slots.data()), slot);
        record.identityNormalizedText = text.isEmpty() ? QString() : QString::fromUtf8(text);
        record.provenance
            = slot.forms & fuzzy ? IdentityProvenance::fuzzy : IdentityProvenance::exact;
        const Miss miss = missOf(slot);
        record.missCount = miss.missCount;
        record.firstMissAt = unpackDate(miss.firstMissAt);
        record.lastMissAt = unpackDate(miss.lastMissAt);
        if (miss.firstMissLaunchID >= 0)
            record.firstMissLaunchID = texts.at(miss.firstMissLaunchID);
        else
            record.firstMissLaunchID.reset();
    }

    void remove(qint32 index)
    {
        Slot &slot = slots[size_t(index)];
        listings[size_t(slot.path)].removeOne(index);
        unindex(index);
        misses.remove(index);
        dropText(index, slot);
        slot = Slot {};
        freeSlots.push_back(index);
    }

    void add(const IdentityRecord &record, const IdKey &key)
    {
        qint32 index;
        if (freeSlots.empty()) {
            index = qint32(slots.size());
            slots.emplace_back();
        } else {
            index = freeSlots.back();
            freeSlots.pop_back();
        }
        store(index, record, key);
        this->index(index);
        listings[size_t(slots[size_t(index)].path)].append(index);
    }

    // Alive slots in the store file's order.
    std::vector<qint32> sortedSlots() const
    {
        std::vector<qint32> paths;
        for (size_t i = 0; i < listings.size(); ++i) {
            if (!listings[i].isEmpty())
                paths.push_back(qint32(i));
        }
        std::sort(paths.begin(), paths.end(),
            [this](qint32 a, qint32 b) { return compareByScalars(texts.at(a), texts.at(b)) < 0; });
        std::vector<qint32> rank(listings.size(), 0);
        for (size_t i = 0; i < paths.size(); ++i)
            rank[size_t(paths[i])] = qint32(i);
        std::vector<qint32> order;
        order.reserve(size_t(count));
        for (size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].path >= 0)
                order.push_back(qint32(i));
        }
        std::sort(order.begin(), order.end(), [&](qint32 a, qint32 b) {
            const Slot &x = slots[size_t(a)];
            const Slot &y = slots[size_t(b)];
            if (x.path != y.path)
                return rank[size_t(x.path)] < rank[size_t(y.path)];
            if (x.lineIndex != y.lineIndex)
                return x.lineIndex < y.lineIndex;
            // Lower-case UUID texts order as their numbers do.
            if (!((x.forms | y.forms) & idIsText))
                return std::pair(x.idHigh, x.idLow) < std::pair(y.idHigh, y.idLow);
            return compareByScalars(id(x), id(y)) < 0;
        });
        return order;
    }
};

IdentityRecordTable::IdentityRecordTable()
    : d(new Data)
{
}

IdentityRecordTable::IdentityRecordTable(const IdentityRecordTable &other) = default;
IdentityRecordTable::IdentityRecordTable(IdentityRecordTable &&other) noexcept = default;
IdentityRecordTable &IdentityRecordTable::operator=(const IdentityRecordTable &other) = default;
IdentityRecordTable &IdentityRecordTable::operator=(IdentityRecordTable &&other) noexcept = default;
IdentityRecordTable::~IdentityRecordTable() = default;

qsizetype IdentityRecordTable::size() const
{
    return d->count;
}

bool IdentityRecordTable::contains(const QString &id) const
{
    return d->slotOf(id) >= 0;
}

std::optional<IdentityRecord> IdentityRecordTable::find(const QString &id) const
{
    const qint32 index = d->slotOf(id);
    if (index < 0)
        return std::nullopt;
    return d->record(d->slots[size_t(index)]);
}

IdentityRecord IdentityRecordTable::value(const QString &id) const
{
    return find(id).value_or(IdentityRecord {});
}

QStringList IdentityRecordTable::ids() const
{
    QStringList ids;
    ids.reserve(size());
    for (const Slot &slot : d->slots) {
        if (slot.path >= 0)
            ids.append(d->id(slot));
    }
    return ids;
}

QList<IdentityRecord> IdentityRecordTable::records() const
{
    QList<IdentityRecord> records;
    records.reserve(size());
    for (const Slot &slot : d->slots) {
        if (slot.path >= 0)
            records.append(d->record(slot));
    }
    return records;
}

qsizetype IdentityRecordTable::countLive() const
{
    return std::count_if(d->slots.cbegin(), d->slots.cend(),
        [this](const Slot &slot) { return slot.path >= 0 && d->missOf(slot).missCount == 0; });
}

QList<IdentityRecord> IdentityRecordTable::sortedRecords() const
{
    const Sorted sorted(*this);
    QList<IdentityRecord> records(sorted.size());
    for (qsizetype i = 0; i < sorted.size(); ++i)
        sorted.read(i, records[i]);
    return records;
}

IdentityRecordTable::Sorted::Sorted(const IdentityRecordTable &table)
    : m_data(table.d)
    , m_order(m_data->sortedSlots())
{
}

IdentityRecordTable::Sorted::~Sorted() = default;

void IdentityRecordTable::Sorted::read(qsizetype index, IdentityRecord &record) const
{
    const Data &data = *m_data;
    data.fill(data.slots[size_t(m_order[size_t(index)])], record);
}

void IdentityRecordTable::insert(const IdentityRecord &record)
{
    const IdKey key = d->addKey(record.id);
    const qint32 index = d->findSlot(key);
    if (index < 0) {
        d->add(record, key);
        return;
    }
    const qint32 oldPath = d->slots[size_t(index)].path;
    d->store(index, record, key);
    const Slot &slot = d->slots[size_t(index)];
    if (slot.path != oldPath) {
        d->listings[size_t(oldPath)].removeOne(index);
        d->listings[size_t(slot.path)].append(index);
    }
}

void IdentityRecordTable::append(const IdentityRecord &record)
{
    const IdKey key = d->addKey(record.id);
    if (const qint32 index = d->findSlot(key); index >= 0)
        d->remove(index);
    d->add(record, key);
}

void IdentityRecordTable::remove(const QString &id)
{
    const qint32 index = d->slotOf(id);
    if (index >= 0)
        d->remove(index);
}

void IdentityRecordTable::reserve(qsizetype size)
{
    d->slots.reserve(size_t(size));
    d->reserveBuckets(size);
}

qsizetype IdentityRecordTable::capacity() const
{
    return qsizetype(d->slots.capacity());
}

qsizetype IdentityRecordTable::normalizedTextBytes() const
{
    qsizetype bytes = d->chunkedBytes;
    for (const QByteArray &text : d->longTexts)
        bytes += text.size();
    return bytes;
}

QStringList IdentityRecordTable::idsOf(const QString &path) const
{
    return d->listed<QString>(path, [this](const Slot &slot) { return d->id(slot); });
}

QList<IdentityRecord> IdentityRecordTable::recordsOf(const QString &path) const
{
    return d->listed<IdentityRecord>(path, [this](const Slot &slot) { return d->record(slot); });
}

QList<quint64> IdentityRecordTable::rawTextHashesOf(const QString &path) const
{
    return d->listed<quint64>(path, [](const Slot &slot) { return slot.rawTextHash; });
}

void IdentityRecordTable::setRawTextHash(const QString &id, quint64 hash)
{
    // Read without detaching: after a warm start most lines read as they were.
    const Data &data = *d.constData();
    const qint32 index = data.slotOf(id);
    if (index < 0 || data.slots[size_t(index)].rawTextHash == hash)
        return;
    d->slots[size_t(index)].rawTextHash = hash;
}

bool IdentityRecordTable::hasNote(const QString &path) const
{
    const qint32 index = d->textIndex(path);
    return index >= 0 && !d->listings[size_t(index)].isEmpty();
}

QString IdentityRecordTable::sharedPath(const QString &path) const
{
    const qint32 index = d->textIndex(path);
    return index >= 0 ? d->texts.at(index) : path;
}

QStringList IdentityRecordTable::notes() const
{
    QStringList notes;
    for (size_t i = 0; i < d->listings.size(); ++i) {
        if (!d->listings[i].isEmpty())
            notes.append(d->texts.at(qsizetype(i)));
    }
    return notes;
}

void IdentityRecordTable::setListing(const QString &path, const QStringList &ids)
{
    const qint32 index = d->textIndex(path);
    if (index < 0)
        return;
    QList<qint32> &listing = d->listings[size_t(index)];
    QList<qint32> ordered;
    ordered.reserve(listing.size());
    QSet<qint32> named;
    for (const QString &id : ids) {
        const qint32 slot = d->slotOf(id);
        if (slot >= 0 && d->slots[size_t(slot)].path == index && !named.contains(slot)) {
            named.insert(slot);
            ordered.append(slot);
        }
    }
    for (const qint32 slot : std::as_const(listing)) {
        if (!named.contains(slot))
            ordered.append(slot);
    }
    listing = std::move(ordered);
}

bool IdentityRecordTable::operator==(const IdentityRecordTable &other) const
{
    if (d == other.d)
        return true;
    if (size() != other.size())
        return false;
    for (const Slot &slot : d->slots) {
        if (slot.path < 0)
            continue;
        const IdentityRecord record = d->record(slot);
        if (other.find(record.id) != record)
            return false;
    }
    return true;
}

} // namespace Quorrel
