#pragma once
// The entries of one entity type of the desktop-search index, packed: each entry's sizes, id
// and texts lie one after another in one byte block, a slot per entry says where, and one
// open-addressed table of slot numbers finds them by id. A hash of strings cost every entry two
// allocations with their headers, for hundreds of thousands of open tasks. Not thread-safe: the
// index guards it.

#include <limits>
#include <optional>
#include <vector>

#include <QByteArrayView>
#include <QString>

namespace Quorrel {

class EntityEntryTable final {
public:
    static constexpr qint64 noDue = std::numeric_limits<qint64>::min();

    // What is kept of one entity besides its id; the texts are the index's own forms.
    struct Entry {
        QByteArrayView stored;
        QByteArrayView folded;
        // Milliseconds since the epoch; noDue when there is none.
        qint64 dueMSecs = noDue;
        // How long the record's text in the file is.
        qint32 jsonSize = 0;
    };

    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // Room for `count` entries in all, whose ids and texts take about `bytes`, so that a batch
    // that grows the table rehashes it and moves its bytes once.
    void reserve(qsizetype count, qsizetype bytes = 0);
    // Adds the entry under `id`, replacing the one there; gives the replaced one's jsonSize.
    std::optional<qint32> insert(QStringView id, const Entry &entry);
    // Gives the removed one's jsonSize; none when no entry has the id.
    std::optional<qint32> remove(QStringView id);
    std::optional<Entry> find(QStringView id) const;
    void clear();

    // Calls `visit(slot, entry)` for every entry, in no particular order; `slot` names it to
    // id() until the table next changes.
    template <typename Visit> void forEach(Visit &&visit) const
    {
        for (qsizetype slot = 0; slot < qsizetype(m_slots.size()); ++slot) {
            if (m_slots[slot] != freeSlot)
                visit(slot, entryAt(m_slots[slot]));
        }
    }
    QString id(qsizetype slot) const;
    // The order of the ids of two slots as QString compares them.
    int compareIds(qsizetype slotA, qsizetype slotB) const;

    // The bytes the entries' sizes, ids and texts take, and what the table keeps per entry
    // beside them.
    qsizetype textBytes() const { return qsizetype(m_bytes.size()); }
    static constexpr qsizetype slotBytes = 8;
    // What the slots and the table of positions take, room included.
    qsizetype tableBytes() const
    {
        return qsizetype(m_slots.capacity() * sizeof(Slot) + m_table.size() * sizeof(quint32));
    }

private:
    // Where an entry's bytes start in m_bytes: its sizes and due date as variable-length
    // numbers (most take a byte each), then its id, then its stored and folded texts. Kept
    // there rather than in the slot, where fixed fields cost every entry 32 bytes.
    using Slot = quint64;
    static constexpr Slot freeSlot = std::numeric_limits<Slot>::max();
    static_assert(sizeof(Slot) == slotBytes);
    // An entry's numbers and where its id starts.
    struct Layout {
        quint64 idStart = 0;
        quint32 idSize = 0;
        quint32 storedSize = 0;
        quint32 foldedSize = 0;
        qint32 jsonSize = 0;
        qint64 dueMSecs = noDue;

        quint64 end() const { return idStart + idSize + storedSize + foldedSize; }
    };

    // The id as kept: a kind byte, then a lower-case UUID's 16 bytes (the program's task ids:
    // 17 bytes instead of 37 for every open task), Latin-1 bytes when every unit fits one,
    // else the UTF-16 units as they are, so that every id comes back exactly.
    static QByteArrayView encodedId(QStringView id);
    Layout layoutAt(Slot slot) const;
    QByteArrayView idBytes(Slot slot) const;
    Entry entryAt(Slot slot) const;
    size_t hashOf(QByteArrayView encoded) const;
    // The table position holding `encoded`, or the empty one where it would go.
    size_t positionOf(QByteArrayView encoded) const;
    void rehash(size_t capacity);
    // Drops the bytes of removed and replaced entries once they outweigh the live ones.
    void compactIfWasteful();

    std::vector<Slot> m_slots;
    std::vector<quint32> m_freeSlots;
    // Slot number + 1 per position; 0 is empty. A power of two at most three quarters full:
    // the probes stay short, and half full cost an entry up to 16 bytes here.
    std::vector<quint32> m_table;
    std::vector<char> m_bytes;
    qsizetype m_deadBytes = 0;
    qsizetype m_count = 0;
};

} // namespace Quorrel
