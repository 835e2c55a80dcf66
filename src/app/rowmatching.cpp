#include "app/rowmatching.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QMultiHash>

#include "app/rowkey.h"

namespace Quorrel {

namespace {

using Match = RowKey::Match;

// The positions of a longest increasing run of `values` (by their order in it).
QList<qsizetype> longestIncreasing(const QList<int> &values)
{
    // tails[k]: where the smallest last value of a run of k + 1 values is.
    QList<qsizetype> tails;
    QList<qsizetype> before(values.size(), -1);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), values.at(i),
            [&values](qsizetype t, int value) { return values.at(t) < value; });
        if (at != tails.begin())
            before[i] = *(at - 1);
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QList<qsizetype> run(tails.size());
    for (qsizetype i = tails.isEmpty() ? -1 : tails.last(), k = run.size() - 1; i >= 0;
         i = before.at(i), --k)
        run[k] = i;
    return run;
}

} // namespace

RowMatching RowMatching::between(
    const QList<TaskListRow> &old, const QList<int> &keptOld, const QList<TaskListRow> &built)
{
    const qsizetype before = old.size();
    const qsizetype after = keptOld.size();
    RowMatching result;
    QList<int> &oldOf = result.oldOf;
    QList<int> &builtOf = result.builtOf;
    std::vector<bool> &used = result.used;
    oldOf = keptOld;
    builtOf = QList<int>(after, -1);
    used.assign(size_t(before), false);
    for (qsizetype q = 0, b = 0; q < after; ++q) {
        if (keptOld.at(q) >= 0)
            used[size_t(keptOld.at(q))] = true;
        else
            builtOf[q] = int(b++);
    }
    // The very same task of the same publication first: a filter or a re-sort of the tasks
    // shown keeps them all, and sorting pointers costs far less than hashing rows' notes and
    // texts. Each task's old rows in order, taken in order (a task may be in two sections).
    if (!built.isEmpty() && before > 0) {
        std::vector<std::pair<const TaskItem *, int>> shown;
        shown.reserve(size_t(before));
        for (qsizetype o = 0; o < before; ++o)
            if (!used[size_t(o)] && old.at(o).kind == TaskListRow::Kind::task)
                shown.emplace_back(&*old.at(o).task, int(o));
        std::sort(shown.begin(), shown.end());
        for (qsizetype q = 0; q < after && !shown.empty(); ++q) {
            if (oldOf.at(q) >= 0 || built.at(builtOf.at(q)).kind != TaskListRow::Kind::task)
                continue;
            const TaskItem *task = &*built.at(builtOf.at(q)).task;
            for (auto it = std::lower_bound(shown.begin(), shown.end(), std::pair(task, -1));
                 it != shown.end() && it->first == task; ++it) {
                if (it->second >= 0) {
                    used[size_t(it->second)] = true;
                    oldOf[q] = std::exchange(it->second, -1);
                    break;
                }
            }
        }
    }
    // Only the kinds of rows still unmatched are worth looking up by their keys.
    const auto unmatched = [&](TaskListRow::Kind kind) {
        for (qsizetype q = 0; q < after; ++q)
            if (oldOf.at(q) < 0 && built.at(builtOf.at(q)).kind == kind)
                return true;
        return false;
    };
    const bool tasksLeft = unmatched(TaskListRow::Kind::task);
    const bool headersLeft = unmatched(TaskListRow::Kind::header);
    // Rows left unmatched are removed or inserted, each run of them between rows shown again
    // told as one. A pair the keys match takes at most one run off each side: when the runs
    // left exceed what an update is told in even so, it is a reset whatever the keys match,
    // and they are not looked up. A filter thinning or filling a long list is such a reset.
    int runsBefore = 0;
    for (qsizetype o = 0; o < before; ++o)
        runsBefore += !used[size_t(o)] && (o == 0 || used[size_t(o - 1)]);
    qsizetype oldUnmatched = 0;
    for (qsizetype o = 0; o < before; ++o)
        oldUnmatched += !used[size_t(o)];
    int runsAfter = 0;
    qsizetype newUnmatched = 0;
    for (qsizetype q = 0; q < after; ++q) {
        runsAfter += oldOf.at(q) < 0 && (q == 0 || oldOf.at(q - 1) >= 0);
        newUnmatched += oldOf.at(q) < 0;
    }
    const bool resetAnyway
        = runsBefore + runsAfter - 2 * std::min(oldUnmatched, newUnmatched) > runLimit;
    if ((tasksLeft || headersLeft) && before > 0 && !resetAnyway) {
        RowKey::NoteHashes notes;
        const auto oldKey = [&](qsizetype o, Match match) -> std::optional<RowKey> {
            if (used[size_t(o)])
                return std::nullopt;
            const bool header = old.at(o).kind == TaskListRow::Kind::header;
            if (header ? !headersLeft : !tasksLeft)
                return std::nullopt;
            return RowKey::of(old.at(o), match, notes);
        };
        const auto newKey = [&](qsizetype q, Match match) -> std::optional<RowKey> {
            if (oldOf.at(q) >= 0)
                return std::nullopt;
            return RowKey::of(built.at(builtOf.at(q)), match, notes);
        };
        for (const Match match : { Match::exact, Match::text, Match::place }) {
            qsizetype oldLeft = 0;
            for (qsizetype o = 0; o < before; ++o)
                oldLeft += !used[size_t(o)];
            qsizetype newLeft = 0;
            for (qsizetype q = 0; q < after; ++q)
                newLeft += oldOf.at(q) < 0;
            if (oldLeft == 0 || newLeft == 0)
                break;
            // Each new row takes the first old row of its key not shown again yet (a task may
            // be in two sections): the pairs are the same whichever side is looked up, so the
            // smaller side is hashed. A filter letting a few tasks through a long list looks
            // up those few.
            if (newLeft < oldLeft) {
                QMultiHash<RowKey, int> open;
                for (qsizetype q = after - 1; q >= 0; --q) {
                    if (std::optional<RowKey> key = newKey(q, match))
                        open.insert(std::move(*key), int(q));
                }
                for (qsizetype o = 0; o < before && !open.isEmpty(); ++o) {
                    const std::optional<RowKey> key = oldKey(o, match);
                    if (!key)
                        continue;
                    for (auto it = open.find(*key); it != open.end() && it.key() == *key; ++it) {
                        if (oldOf.at(*it) < 0) {
                            used[size_t(o)] = true;
                            oldOf[*it] = int(o);
                            break;
                        }
                    }
                }
                continue;
            }
            QMultiHash<RowKey, int> free;
            for (qsizetype o = before - 1; o >= 0; --o) {
                if (std::optional<RowKey> key = oldKey(o, match))
                    free.insert(std::move(*key), int(o));
            }
            for (qsizetype q = 0; q < after; ++q) {
                const std::optional<RowKey> key = newKey(q, match);
                if (!key)
                    continue;
                for (auto it = free.find(*key); it != free.end() && it.key() == *key; ++it) {
                    if (!used[size_t(*it)]) {
                        used[size_t(*it)] = true;
                        oldOf[q] = *it;
                        break;
                    }
                }
            }
        }
    }

    // Rows that keep their order stay in place: every kept row, and between two of them the
    // most rows found again that fit there in order. The others move.
    std::vector<bool> &stays = result.stays;
    stays.assign(size_t(after), false);
    int &moving = result.moving;
    for (qsizetype q = 0; q < after;) {
        if (keptOld.at(q) >= 0) {
            stays[size_t(q)] = true;
            ++q;
            continue;
        }
        const qsizetype gapEnd = std::find_if(keptOld.cbegin() + q, keptOld.cend(), [](int o) {
            return o >= 0;
        }) - keptOld.cbegin();
        const int low = q > 0 ? keptOld.at(q - 1) : -1;
        const int high = gapEnd < after ? keptOld.at(gapEnd) : int(before);
        QList<int> values;
        QList<qsizetype> places;
        for (qsizetype k = q; k < gapEnd; ++k) {
            const int o = oldOf.at(k);
            if (o > low && o < high) {
                values.append(o);
                places.append(k);
            } else if (o >= 0) {
                ++moving;
            }
        }
        const QList<qsizetype> run = longestIncreasing(values);
        moving += int(values.size() - run.size());
        for (const qsizetype k : run)
            stays[size_t(places.at(k))] = true;
        q = gapEnd;
    }
    return result;
}

} // namespace Quorrel
