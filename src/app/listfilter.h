#pragma once
// The search and tag filters over one list's tasks: the tasks that match or hold a subtask that
// matches, each with only its subtasks that do. A long list searched through its laid out forms
// is filtered in chunks on the calling thread and the idle threads of a pool. Any thread.

#include <optional>
#include <vector>

#include <QList>
#include <QString>
#include <QThreadPool>

#include "app/keptplaces.h"
#include "model/sharedtask.h"

namespace Quorrel {

class ListSearchIndex;
class SearchTexts;

class ListFilter final {
public:
    // `query` and `tag` folded as the search folds them; `texts` folds the tasks (each folded
    // now when null), `index` holds the forms of the very list filtered, when laid out.
    ListFilter(QString query, std::optional<QString> tag, const SearchTexts *texts,
        const ListSearchIndex *index);

    // The tasks of `tasks` the filters keep, shared in place where kept whole; with `kept`, the
    // place of each in `tasks`. `helpers` share a long list's chunks when given.
    QList<SharedTask> apply(
        const QList<SharedTask> &tasks, QList<qsizetype> *kept, QThreadPool *helpers) const;
    // What the filters keep of `tasks`, the very list laid out in the index, told by place:
    // the tasks kept whole are neither shared nor read. None without an index that can tell.
    std::optional<KeptPlaces> places(const QList<SharedTask> &tasks, QThreadPool *helpers) const;

    // Roots per chunk of a list filtered in chunks: few enough that a chunk's lists come from
    // the heap's free room, not from pages mapped afresh for each keystroke.
    static constexpr qsizetype chunkSize = 2048;

private:
    // Appends to `result` (and `kept`) what the filters keep of tasks [from, to). With
    // `copiedAt`, only the filtered copies go to `result`, and their indices in `kept` there.
    void applyTo(const QList<SharedTask> &tasks, qsizetype from, qsizetype to,
        const std::vector<char> *found, QList<SharedTask> &result, QList<qsizetype> *kept,
        QList<qsizetype> *copiedAt = nullptr) const;

    QString m_query;
    std::optional<QString> m_tag;
    const SearchTexts *m_texts;
    const ListSearchIndex *m_index;
};

} // namespace Quorrel
