/*
 * Counts open and finished tasks and tag uses over whole task trees. Both `of` overloads end in
 * one chunked pass: each chunk fills a tally of its own through the recursive `add` for a task,
 * and the chunk tallies are then merged by the `add` for a tally, so chunks share no counter. Both
 * `add`s drop a tag whose count reaches zero, so a tally that has had tasks taken away can equal
 * one counted afresh.
 */
#include "app/listtally.h"

#include <algorithm>

#include "platform/threads/chunkedwork.h"

namespace Quorrel {

namespace {

// Roots per chunk of a list counted in chunks.
constexpr qsizetype chunkSize = 4096;

} // namespace

ListTally ListTally::of(const QList<SharedTask> &tasks, QThreadPool *helpers)
{
    return of(tasks, nullptr, helpers);
}

ListTally ListTally::of(
    const QList<SharedTask> &tasks, const QList<qsizetype> *places, QThreadPool *helpers)
{
    // No places: every task.
    const auto taskAt
        = [&](qsizetype i) -> const TaskItem & { return *tasks.at(places ? places->at(i) : i); };
    std::vector<ListTally> parts = ChunkedWork::map<ListTally>(helpers,
        places ? places->size() : tasks.size(), chunkSize, [&taskAt](qsizetype from, qsizetype to) {
            ListTally part;
            constexpr qsizetype ahead = 8;
            for (qsizetype i = from; i < to; ++i) {
                // The check keeps the look-ahead within this chunk, and so within `places` and
                // `tasks`.
                if (i + ahead < to)
                    __builtin_prefetch(&taskAt(i + ahead));
                part.add(taskAt(i), 1);
            }
            return part;
        });
    if (parts.empty())
        return {};
    ListTally tally = std::move(parts.front());
    for (size_t i = 1; i < parts.size(); ++i)
        tally.add(parts[i]);
    return tally;
}

void ListTally::add(const TaskItem &task, int sign)
{
    (task.status.isFinished() ? done : open) += sign;
    for (const QString &tag : task.tags) {
        // A tag not yet in the hash starts from 0. `count` points into the hash, so it must not be
        // used once the entry is removed.
        int &count = tags[tag];
        count += sign;
        if (count == 0)
            tags.remove(tag);
    }
    for (const TaskItem &subtask : task.subtasks)
        add(subtask, sign);
}

void ListTally::add(const ListTally &part, int sign)
{
    open += sign * part.open;
    done += sign * part.done;
    for (auto it = part.tags.cbegin(); it != part.tags.cend(); ++it) {
        int &count = tags[it.key()];
        count += sign * it.value();
        if (count == 0)
            tags.remove(it.key());
    }
}

QList<std::pair<QString, int>> ListTally::topTags(int limit) const
{
    QList<std::pair<QString, int>> counts;
    counts.reserve(tags.size());
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        counts.append({ it.key(), it.value() });
    // Equal counts go by tag, so that chips keep their places from one publication to the next.
    const auto before = [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    };
    // With 3 tags, a limit of -1 keeps 0 and a limit of 5 keeps 3, so the sort's middle stays
    // inside the list.
    const qsizetype kept = std::min(counts.size(), qsizetype(std::max(0, limit)));
    std::partial_sort(counts.begin(), counts.begin() + kept, counts.end(), before);
    counts.resize(kept);
    return counts;
}

} // namespace Quorrel
