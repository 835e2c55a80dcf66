#pragma once
// The ids a reconcile pass gave one note's task lines, packed: the line numbers in one array,
// the ids in one PackedIdList. A pass over a whole vault keeps them for every note until the
// desktop search has taken them, and a map of strings cost each line two allocations, strewn
// among the store's own lasting ones: freed, they left holes the heap could not give back.
// Plain value; any thread.

#include <QList>
#include <QMap>
#include <QString>

#include "identity/packedidlist.h"

namespace Quorrel {

class PackedLineIDs final {
public:
    PackedLineIDs() = default;
    explicit PackedLineIDs(const QMap<int, QString> &lineIDs);

    // Unpacked, for the one note being worked on.
    QMap<int, QString> toMap() const;
    qsizetype size() const { return m_lines.size(); }
    bool isEmpty() const { return m_lines.isEmpty(); }
    // What the lines and ids take besides the object.
    qsizetype packedBytes() const
    {
        return m_lines.capacity() * qsizetype(sizeof(int)) + m_ids.packedBytes();
    }

    bool operator==(const PackedLineIDs &) const = default;

private:
    QList<int> m_lines;
    PackedIdList m_ids;
};

} // namespace Quorrel
