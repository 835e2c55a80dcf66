#include "app/listfilter.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "app/listqueries.h"
#include "app/listsearchindex.h"
#include "app/searchtexts.h"
#include "platform/threads/chunkedwork.h"

namespace Quorrel {

namespace {

// How many of `tasks` and their subtasks at every level a filter keeps: a task that `hit`
// matches or that keeps a subtask. Each task is numbered from `node` on, a task before its
// subtasks; `node` ends past the last.
template <typename Hit>
qsizetype keptCount(const QList<TaskItem> &tasks, qsizetype &node, const Hit &hit)
{
    qsizetype kept = 0;
    for (const TaskItem &task : tasks) {
        const bool matches = hit(task, node++);
        const qsizetype below = keptCount(task.subtasks, node, hit);
        kept += below + (below > 0 || matches ? 1 : 0);
    }
    return kept;
}

// The tasks keptCount counts, copied with their kept subtasks.
template <typename Hit>
QList<TaskItem> keptTree(const QList<TaskItem> &tasks, qsizetype &node, const Hit &hit)
{
    QList<TaskItem> kept;
    for (const TaskItem &task : tasks) {
        const bool matches = hit(task, node++);
        QList<TaskItem> subtasks = keptTree(task.subtasks, node, hit);
        if (subtasks.isEmpty() && !matches)
            continue;
        TaskItem copy = task;
        copy.subtasks = std::move(subtasks);
        kept.append(std::move(copy));
    }
    return kept;
}

} // namespace

ListFilter::ListFilter(QString query, std::optional<QString> tag, const SearchTexts *texts,
    const ListSearchIndex *index)
    : m_query(std::move(query))
    , m_tag(std::move(tag))
    , m_texts(texts)
    , m_index(index)
{
}

QList<SharedTask> ListFilter::apply(
    const QList<SharedTask> &tasks, QList<qsizetype> *kept, QThreadPool *helpers) const
{
    std::optional<std::vector<char>> found;
    if (m_index)
        found = m_index->matches(m_query, m_tag, helpers);
    const std::vector<char> *hits = found ? &*found : nullptr;
    QList<SharedTask> result;
    // Only the index numbers each chunk's tasks without walking those before it, and copying a
    // kept task costs a count on its note's list, somewhere on the heap: a long list's chunks
    // wait for memory side by side rather than one after another.
    if (!hits || tasks.size() <= chunkSize) {
        // Untouched room costs no memory: a filter that keeps most of a long list grows it
        // once.
        result.reserve(tasks.size());
        if (kept)
            kept->reserve(tasks.size());
        applyTo(tasks, 0, tasks.size(), hits, result, kept);
        return result;
    }
    struct Chunk {
        QList<SharedTask> tasks;
        QList<qsizetype> kept;
    };
    std::vector<Chunk> chunks = ChunkedWork::map<Chunk>(
        helpers, tasks.size(), chunkSize, [&](qsizetype from, qsizetype to) {
            Chunk chunk;
            chunk.tasks.reserve(to - from);
            if (kept)
                chunk.kept.reserve(to - from);
            applyTo(tasks, from, to, hits, chunk.tasks, kept ? &chunk.kept : nullptr);
            return chunk;
        });
    qsizetype size = 0;
    for (const Chunk &chunk : chunks)
        size += chunk.tasks.size();
    result.reserve(size);
    if (kept)
        kept->reserve(size);
    // Moved, the tasks cost no count again.
    for (Chunk &chunk : chunks) {
        std::move(chunk.tasks.begin(), chunk.tasks.end(), std::back_inserter(result));
        if (kept)
            kept->append(chunk.kept);
    }
    return result;
}

std::optional<KeptPlaces> ListFilter::places(
    const QList<SharedTask> &tasks, QThreadPool *helpers) const
{
    if (!m_index || m_index->rootCount() != tasks.size())
        return std::nullopt;
    const std::optional<std::vector<char>> found = m_index->matches(m_query, m_tag, helpers);
    if (!found)
        return std::nullopt;
    std::vector<KeptPlaces> chunks = ChunkedWork::map<KeptPlaces>(
        helpers, tasks.size(), chunkSize, [&](qsizetype from, qsizetype to) {
            KeptPlaces chunk;
            chunk.places.reserve(to - from);
            applyTo(tasks, from, to, &*found, chunk.copies, &chunk.places, &chunk.copiedAt);
            return chunk;
        });
    KeptPlaces kept;
    qsizetype size = 0;
    for (const KeptPlaces &chunk : chunks)
        size += chunk.places.size();
    kept.places.reserve(size);
    for (KeptPlaces &chunk : chunks) {
        for (const qsizetype at : std::as_const(chunk.copiedAt))
            kept.copiedAt.append(kept.places.size() + at);
        kept.copies.append(std::move(chunk.copies));
        kept.places.append(chunk.places);
    }
    return kept;
}

void ListFilter::applyTo(const QList<SharedTask> &tasks, qsizetype from, qsizetype to,
    const std::vector<char> *found, QList<SharedTask> &result, QList<qsizetype> *kept,
    QList<qsizetype> *copiedAt) const
{
    // A task kept whole: shared, or told by its place alone.
    const auto keepWhole = [&](qsizetype i) {
        if (!copiedAt)
            result.append(tasks.at(i));
        if (kept)
            kept->append(i);
    };
    const auto hit = [&](const TaskItem &task, qsizetype node) {
        if (found)
            return bool((*found)[size_t(node)]);
        return m_texts ? m_texts->matches(task, m_query, m_tag)
                       : ListQueries::matchesFilter(task, m_query, m_tag);
    };
    const ListSearchIndex *index = found ? m_index : nullptr;
    // Each task kept costs a count on its note's list, and the notes lie all over the heap: a
    // task the index finds is fetched a few tasks ahead.
    constexpr qsizetype ahead = 8;
    qsizetype node = index ? index->nodeOf(from) : 0;
    for (qsizetype i = from; i < to; ++i) {
        if (found && !copiedAt && i + ahead < to && (*found)[size_t(index->nodeOf(i + ahead))])
            tasks.at(i + ahead).prefetch();
        const SharedTask &task = tasks.at(i);
        const qsizetype root = node++;
        // Most tasks have no subtasks: kept or not, never copied. The index knows which, so
        // that a long list's tasks are not each read to find out.
        if (found ? index->treeSize(i) == 1 : task->subtasks.isEmpty()) {
            if (hit(*task, root))
                keepWhole(i);
            continue;
        }
        // A task none of whose tree the index finds is left out unread, as a whole tree found
        // is kept unread: a tag chip leaves out most of a long list.
        if (found) {
            const auto begin = found->cbegin() + root;
            const auto end = begin + index->treeSize(i);
            if (std::find(begin, end, true) == end) {
                node = root + index->treeSize(i);
                continue;
            }
            if (std::find(begin, end, false) == end) {
                node = root + index->treeSize(i);
                keepWhole(i);
                continue;
            }
        }
        const qsizetype first = node;
        const qsizetype keptBelow = keptCount(task->subtasks, node, hit);
        if (keptBelow == 0 && !hit(*task, root))
            continue;
        // Kept whole, it stays shared; with subtasks left out, it is a filtered copy.
        if (keptBelow == node - first) {
            keepWhole(i);
            continue;
        }
        if (kept)
            kept->append(i);
        if (copiedAt)
            copiedAt->append(kept->size() - 1);
        qsizetype walk = first;
        TaskItem copy = *task;
        copy.subtasks = keptTree(task->subtasks, walk, hit);
        result.append(SharedTask(copy));
    }
}

} // namespace Quorrel
