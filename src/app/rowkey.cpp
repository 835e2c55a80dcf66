/*
 * Builds the row keys of one update's matching, blanking whatever the asked match ignores.
 */
#include "app/rowkey.h"

namespace Quorrel {

size_t RowKey::NoteHashes::of(const QUrl &url)
{
    // The address stands for the URL only while its data lives, so the rows asked about must
    // outlive this cache.
    const void *key = const_cast<QUrl &>(url).data_ptr();
    auto hash = m_hashes.find(key);
    if (hash == m_hashes.end())
        hash = m_hashes.insert(key, qHash(url));
    return *hash;
}

std::optional<RowKey> RowKey::of(const TaskListRow &row, Match match, NoteHashes &notes)
{
    if (row.kind == TaskListRow::Kind::header)
        return match == Match::exact ? std::optional(RowKey { {}, 0, -1, row.title() })
                                     : std::nullopt;
    const TaskItem &task = *row.task;
    return RowKey { task.sourceFile, notes.of(task.sourceFile),
        match == Match::text ? -1 : task.lineIndex, match == Match::place ? QString() : task.text };
}

size_t qHash(const RowKey &key, size_t seed)
{
    return qHashMulti(seed, key.noteHash, key.line, key.text);
}

} // namespace Quorrel
