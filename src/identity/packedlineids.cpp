#include "identity/packedlineids.h"

namespace Quorrel {

PackedLineIDs::PackedLineIDs(const QMap<int, QString> &lineIDs)
    : m_ids(lineIDs.values())
{
    // Made at their count: kept for every note of the vault until the pass ends.
    m_lines.reserve(lineIDs.size());
    for (auto line = lineIDs.keyBegin(); line != lineIDs.keyEnd(); ++line)
        m_lines.append(*line);
}

QMap<int, QString> PackedLineIDs::toMap() const
{
    QMap<int, QString> result;
    const QStringList ids = m_ids.toList();
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        result.insert(m_lines.at(i), ids.at(i));
    return result;
}

} // namespace Quorrel
