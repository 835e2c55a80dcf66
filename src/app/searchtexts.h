#pragma once
// The text and tags of every task of one publication (subtasks too) as the search and tag
// filters compare them, by task identity, so that a keystroke folds no task it folded before.
// Built on any thread; read-only once built, then read on any thread.

#include <atomic>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

#include "model/compacttext.h"
#include "model/taskitem.h"
#include "vault/indexing/tasksbyfile.h"

namespace Quorrel {

class SearchTexts final {
public:
    SearchTexts() = default;

    // Folds every task of `tasksByFile`; a note `previous` holds unchanged (the very same task
    // list) keeps the forms folded for it.
    static SearchTexts build(const TasksByFile &tasksByFile, const SearchTexts *previous = nullptr);

    // Whether the task itself (not its subtasks) is found by the search and carries the tag,
    // as ListQueries::matchesFilter tells; a task this store does not hold is folded now.
    bool matches(
        const TaskItem &task, const QString &query, const std::optional<QString> &tag) const;
    // How many tasks are held.
    qsizetype size() const { return m_count + m_unusual.size(); }
    // How many of them keep a folded text of their own rather than reading the task's.
    qsizetype foldedCopies() const;
    // The bytes its table of tasks takes.
    qsizetype tableBytes() const { return qsizetype(m_slots.size() * sizeof(Slot)); }

    // The task's text and tags (not its subtasks') as the filters compare them; a task this
    // store does not hold is folded now.
    struct Forms {
        QString text;
        QStringList tags;
    };
    Forms forms(const TaskItem &task) const;

    // How many tasks were folded on demand, in this process, because no store held them.
    static qsizetype foldedOnDemand() { return s_foldedOnDemand.load(); }
    // How many times, in this process, a task was matched one by one.
    static qsizetype tasksMatched() { return s_tasksMatched.load(std::memory_order_relaxed); }

private:
    // A null text stands for the task's own with its Latin capitals made small, an empty tag
    // list for its own tags: most tasks are written so, and keep no second copy.
    struct Folded {
        QString text;
        QStringList tags;
        bool sameTags = true;
    };
    // A task whose tags compare as written and whose text folds to something, as nearly every
    // task: its folded text, empty when the task's own stands for it (see Folded). 16 bytes, where
    // a hash node with the folded form took some 80.
    struct Slot {
        const TaskItem *task = nullptr;
        CompactText text;
    };
    static Folded fold(const TaskItem &task);
    // The table's slots for that many tasks.
    static size_t slotCountFor(qsizetype taskCount);
    void add(const TaskItem &task, const SearchTexts *previous);
    void insert(const TaskItem *task, CompactText text);
    const Slot *find(const TaskItem *task) const;

    // Keeps the tasks held alive: no other task can take the address of one of them.
    TasksByFile m_tasks;
    // Open addressing, probed linearly, at most three quarters full.
    std::vector<Slot> m_slots;
    qsizetype m_count = 0;
    // The other tasks, with their whole folded form.
    QHash<const TaskItem *, Folded> m_unusual;

    static std::atomic<qsizetype> s_foldedOnDemand;
    static std::atomic<qsizetype> s_tasksMatched;
};

} // namespace Quorrel
