#include "app/notechanges.h"

#include <QSet>

namespace Quorrel {

namespace {

// The very same URL object: keys copied along with their hash share their data.
bool sameKey(const QUrl &a, const QUrl &b)
{
    return const_cast<QUrl &>(a).data_ptr() == const_cast<QUrl &>(b).data_ptr() || a == b;
}

} // namespace

// A publication is usually a copy of the earlier one with a few notes replaced, laid out
// alike: walking both together finds each note's earlier list without hashing its URL.
NoteChanges NoteChanges::between(const TasksByFile &earlier, const TasksByFile &next, bool compare)
{
    NoteChanges changes;
    qsizetype kept = 0;
    auto last = earlier.cbegin();
    for (auto it = next.cbegin(); it != next.cend(); ++it) {
        auto found = earlier.cend();
        if (last != earlier.cend() && sameKey(last.key(), it.key()))
            found = last++;
        else
            found = earlier.constFind(it.key());
        if (found == earlier.cend()) {
            changes.changed.append(it.key());
            changes.replaced.append(it.key());
            continue;
        }
        ++kept;
        if (found->constData() != it.value().constData() || found->size() != it.value().size()) {
            changes.replaced.append(it.key());
            if (compare && *found != it.value())
                changes.changed.append(it.key());
        }
    }
    if (kept < earlier.size()) {
        for (auto it = earlier.cbegin(); it != earlier.cend(); ++it) {
            if (!next.contains(it.key()))
                changes.removed.append(it.key());
        }
    }
    return changes;
}

NoteChanges NoteChanges::among(
    const TasksByFile &earlier, const TasksByFile &next, const QList<QUrl> &reread)
{
    NoteChanges changes;
    QSet<QUrl> seen;
    seen.reserve(reread.size());
    for (const QUrl &url : reread) {
        if (seen.contains(url))
            continue;
        seen.insert(url);
        const auto was = earlier.constFind(url);
        const auto is = next.constFind(url);
        if (is == next.cend()) {
            if (was != earlier.cend())
                changes.removed.append(url);
        } else if (was == earlier.cend()) {
            changes.changed.append(url);
            changes.replaced.append(url);
        } else if (was->constData() != is->constData() || was->size() != is->size()) {
            changes.replaced.append(url);
            if (*was != *is)
                changes.changed.append(url);
        }
    }
    return changes;
}

} // namespace Quorrel
