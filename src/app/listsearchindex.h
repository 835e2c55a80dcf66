#pragma once
// The folded texts and tags of one shown list's tasks laid end to end, so that each keystroke
// of the search (and each tag chip) scans one string rather than looking up every task. Built
// and read on the main thread.

#include <memory>
#include <optional>
#include <vector>

#include <QList>
#include <QString>
#include <QThreadPool>

#include "app/searchtexts.h"
#include "model/sharedtask.h"
#include "model/tasklist.h"

namespace Quorrel {

class ListDigest;

class ListSearchIndex final {
public:
    // The forms of `tasks`, the `kind` smart list of `digest`, and of their subtasks at every
    // level, as `texts` folds them; each task `texts` does not hold is folded now. The tasks
    // are numbered in that order, each before its subtasks.
    ListSearchIndex(std::shared_ptr<const ListDigest> digest, TaskList::Kind kind,
        const QList<SharedTask> &tasks, const SearchTexts &texts);

    // Whether it holds that smart list of that very digest.
    bool isOf(const ListDigest *digest, TaskList::Kind kind) const;
    // How many tasks of the list, and how many with their subtasks.
    qsizetype rootCount() const { return qsizetype(m_roots.size()) - 1; }
    // How many tasks the list's task at `root` stands for with its subtasks at every level.
    qsizetype treeSize(qsizetype root) const
    {
        return m_roots[size_t(root) + 1] - m_roots[size_t(root)];
    }
    // The number of the list's task at `root`.
    qsizetype nodeOf(qsizetype root) const { return m_roots[size_t(root)]; }
    qsizetype size() const { return qsizetype(m_starts.size()) - 1; }
    // Of each task by number, whether the task itself matches the folded `query` and `tag` as
    // SearchTexts::matches tells; none when they cannot be told apart here (a query holding
    // the marks that part the forms). The forms are searched in chunks of tasks, here and on
    // the idle threads of `helpers` when given.
    std::optional<std::vector<char>> matches(const QString &query,
        const std::optional<QString> &tag, QThreadPool *helpers = nullptr) const;

    // Tasks per chunk of the forms searched in chunks.
    static constexpr qsizetype chunkSize = 2048;

private:
    void add(const TaskItem &task, const SearchTexts &texts, QList<SearchTexts::Forms> &forms);
    // Of each task whose forms hold `needle`, marks it in `hits`.
    void mark(QStringView needle, std::vector<char> &hits, QThreadPool *helpers) const;

    // Kept alive: no other digest can take its place in memory while it is held.
    std::shared_ptr<const ListDigest> m_digest;
    TaskList::Kind m_kind;
    // The number of each task of the list, and one more: the number after the last.
    std::vector<qsizetype> m_roots;
    // Per task: its text and a text end, then for each tag a tag start, the tag and an end.
    QString m_forms;
    // Where each task's forms start, and one more: the end of the last.
    std::vector<qsizetype> m_starts;
    // Off when a task's forms hold the marks themselves.
    bool m_usable = true;
};

} // namespace Quorrel
