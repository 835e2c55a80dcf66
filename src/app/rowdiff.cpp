#include "app/rowdiff.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "app/rowmatching.h"
#include "app/tasklistmodel.h"

namespace Quorrel {

namespace {

// Rows beyond this many moved are shown by a reset rather than one move each.
constexpr int moveLimit = 256;

} // namespace

RowDiff::RowDiff(TaskListModel &model)
    : m_model(model)
    , m_rows(model.m_rows)
{
}

void RowDiff::apply(const QList<int> &keptOld, QList<TaskListRow> built)
{
    const qsizetype before = m_rows.size();
    const qsizetype after = keptOld.size();
    // Each new row: the old row it shows again (kept or found by its key), and its built row.
    RowMatching matching = RowMatching::between(m_rows, keptOld, built);
    const QList<int> &oldOf = matching.oldOf;
    const QList<int> &builtOf = matching.builtOf;
    const std::vector<bool> &used = matching.used;
    const std::vector<bool> &stays = matching.stays;
    const int moving = matching.moving;

    int runs = 0;
    for (qsizetype o = 0; o < before; ++o)
        runs += !used[size_t(o)] && (o == 0 || used[size_t(o - 1)]);
    for (qsizetype q = 0; q < after; ++q)
        runs += oldOf.at(q) < 0 && (q == 0 || oldOf.at(q - 1) >= 0);
    if (before == 0 || after == 0 || moving > moveLimit || runs > RowMatching::runLimit) {
        // The old rows are still shown until the reset begins; from then on the kept ones
        // move into place rather than being copied.
        m_model.beginResetModel();
        // Laid out in `built` itself, from the back: each built row moves to its place or
        // stays, never onto one still to move, and the kept rows fill the gaps.
        built.resize(after);
        for (qsizetype q = after - 1; q >= 0; --q) {
            if (keptOld.at(q) >= 0)
                built[q] = std::move(m_rows[keptOld.at(q)]);
            else if (builtOf.at(q) != q)
                built[q] = std::move(built[builtOf.at(q)]);
        }
        m_rows = std::move(built);
        m_model.endResetModel();
        return;
    }

    // The old row each row shows now; -1 for inserted ones.
    QList<int> current(before);
    std::iota(current.begin(), current.end(), 0);
    for (qsizetype o = before - 1; o >= 0;) {
        if (used[size_t(o)]) {
            --o;
            continue;
        }
        qsizetype first = o;
        while (first > 0 && !used[size_t(first - 1)])
            --first;
        m_model.beginRemoveRows({}, int(first), int(o));
        m_rows.remove(first, o - first + 1);
        current.remove(first, o - first + 1);
        m_model.endRemoveRows();
        o = first - 1;
    }

    // Each new row in turn goes after the last one placed.
    qsizetype placed = -1;
    for (qsizetype q = 0; q < after;) {
        const int o = oldOf.at(q);
        if (o < 0) {
            qsizetype count = 1;
            while (q + count < after && oldOf.at(q + count) < 0)
                ++count;
            m_model.beginInsertRows({}, int(placed + 1), int(placed + count));
            m_rows.insert(placed + 1, count, TaskListRow());
            current.insert(placed + 1, count, -1);
            for (qsizetype k = 0; k < count; ++k)
                m_rows[placed + 1 + k] = built.at(builtOf.at(q + k));
            m_model.endInsertRows();
            placed += count;
            q += count;
            continue;
        }
        if (stays[size_t(q)]) {
            placed = std::find(current.cbegin() + placed + 1, current.cend(), o) - current.cbegin();
            Q_ASSERT(placed < current.size());
            ++q;
            continue;
        }
        const qsizetype from = current.indexOf(o);
        qsizetype count = 1;
        while (q + count < after && !stays[size_t(q + count)] && oldOf.at(q + count) >= 0
            && from + count < current.size() && current.at(from + count) == oldOf.at(q + count))
            ++count;
        if (from != placed + 1) {
            m_model.beginMoveRows({}, int(from), int(from + count - 1), {}, int(placed + 1));
            const qsizetype to = from < placed ? placed + 1 - count : placed + 1;
            const auto rotate = [from, to, count](auto &list) {
                if (from < to)
                    std::rotate(list.begin() + from, list.begin() + from + count,
                        list.begin() + to + count);
                else
                    std::rotate(
                        list.begin() + to, list.begin() + from, list.begin() + from + count);
            };
            rotate(m_rows);
            rotate(current);
            m_model.endMoveRows();
            placed = to + count - 1;
        } else {
            placed += count;
        }
        q += count;
    }
    Q_ASSERT(m_rows.size() == after);

    // Rows shown again take their new content; only those that differ are told. A task read
    // again alike (a note re-read, a warm start's scan) keeps its row untold.
    for (qsizetype q = 0; q < after;) {
        if (builtOf.at(q) < 0 || oldOf.at(q) < 0) {
            ++q;
            continue;
        }
        if (m_rows.at(q) == built.at(builtOf.at(q))) {
            m_rows[q] = built.at(builtOf.at(q));
            ++q;
            continue;
        }
        qsizetype last = q;
        do {
            m_rows[last] = built.at(builtOf.at(last));
            ++last;
        } while (last < after && builtOf.at(last) >= 0 && oldOf.at(last) >= 0
            && !(m_rows.at(last) == built.at(builtOf.at(last))));
        Q_EMIT m_model.dataChanged(m_model.index(int(q)), m_model.index(int(last - 1)));
        q = last;
    }
}

void RowDiff::replace(qsizetype first, qsizetype count, QList<TaskListRow> rows)
{
    const qsizetype alike = std::min(count, rows.size());
    for (qsizetype q = 0; q < alike;) {
        if (m_rows.at(first + q) == rows.at(q)) {
            // Still the new publication's task, so that the last one can go.
            m_rows[first + q] = std::move(rows[q]);
            ++q;
            continue;
        }
        qsizetype last = q;
        while (last < alike && !(m_rows.at(first + last) == rows.at(last))) {
            m_rows[first + last] = std::move(rows[last]);
            ++last;
        }
        Q_EMIT m_model.dataChanged(
            m_model.index(int(first + q)), m_model.index(int(first + last - 1)));
        q = last;
    }
    if (count > alike) {
        m_model.beginRemoveRows({}, int(first + alike), int(first + count - 1));
        m_rows.remove(first + alike, count - alike);
        m_model.endRemoveRows();
    } else if (rows.size() > alike) {
        m_model.beginInsertRows({}, int(first + alike), int(first + rows.size() - 1));
        m_rows.insert(first + alike, rows.size() - alike, TaskListRow());
        for (qsizetype k = alike; k < rows.size(); ++k)
            m_rows[first + k] = std::move(rows[k]);
        m_model.endInsertRows();
    }
}

} // namespace Quorrel
