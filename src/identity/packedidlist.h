#pragma once
// The ids of one note's tasks packed into one allocation: a lower-case UUID as its 16 bytes,
// any other id as its UTF-16 units. Kept for every note of the vault while desktop search is
// on, where a list of strings cost each id two allocations. Plain value; any thread.

#include <QByteArray>
#include <QStringList>

namespace Quorrel {

class PackedIdList final {
public:
    PackedIdList() = default;
    explicit PackedIdList(const QStringList &ids);

    QStringList toList() const;
    // Appends the ids to `out` as a list packs them.
    static void appendPacked(QByteArray &out, const QStringList &ids);
    // The `count` ids that appendPacked() wrote as `bytes`.
    static QStringList unpacked(QByteArrayView bytes, qsizetype count);
    qsizetype size() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    // What the list takes besides itself.
    qsizetype packedBytes() const { return m_bytes.capacity(); }

    bool operator==(const PackedIdList &) const = default;

private:
    QByteArray m_bytes;
    qsizetype m_count = 0;
};

} // namespace Quorrel
