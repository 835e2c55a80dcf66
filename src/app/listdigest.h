#pragma once
// What one publication of the tasks shows: the list set in name order, the Today, Inbox and
// Completed lists (tasks shared, not copied), the folder tree and the Today badge count. Built
// on any thread from value copies; a publication that changes a few notes updates a copy of
// the last one instead of gathering everything again.

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QHash>
#include <QList>
#include <QUrl>

class QThreadPool;

#include "app/foldernode.h"
#include "app/listchange.h"
#include "app/listtally.h"
#include "model/datecontext.h"
#include "model/sharedtask.h"
#include "model/tasklist.h"
#include "vault/indexing/tasksbyfile.h"

namespace Quorrel {

class TodayRange;

class ListDigest {
public:
    // What the lists depend on besides the tasks.
    struct Inputs {
        DateContext date;
        // Today's daily note, in key form.
        std::optional<QUrl> dailyNote;
        std::optional<QUrl> vaultPath;
        // A digest made for one holds for the other: same day, daily note and vault.
        bool sameDayAndPlace(const Inputs &other) const;
    };

    // Ties between equal dates go by note name, then note path, then line. The threads of
    // `helpers` free right now gather a large vault's notes along with the calling thread.
    static ListDigest build(
        const TasksByFile &tasksByFile, const Inputs &inputs, QThreadPool *helpers = nullptr);
    // Some notes' lists gathered apart, on whichever thread read the notes: a digest made from
    // the parts of a whole vault only merges them (see fromParts).
    class Part;
    using Notes = QList<std::pair<QUrl, QList<TaskItem>>>;
    static Part gatherPart(const Notes &notes, const Inputs &inputs);
    // What build() gives for `tasksByFile` when `parts`, gathered for `inputs`, hold every note
    // with tasks once with its very list; none when they do not.
    static std::optional<ListDigest> fromParts(std::vector<Part> parts,
        const TasksByFile &tasksByFile, const Inputs &inputs, QThreadPool *helpers = nullptr);
    // This digest brought up to `tasksByFile`, which differs from the tasks it was built from
    // only in the `changed` notes (new, re-parsed or emptied) and the `removed` ones: only
    // those are gathered again. None when the inputs are for another day or place.
    std::optional<ListDigest> updated(const TasksByFile &tasksByFile, const QList<QUrl> &changed,
        const QList<QUrl> &removed, const Inputs &inputs) const;

    const Inputs &inputs() const { return m_inputs; }
    // Today, Inbox, Completed, then one list per note with tasks.
    const QList<TaskList> &lists() const { return m_lists; }
    // Each of these shares a long list's tasks in chunks, here and on the idle threads of
    // `helpers` when given.
    QList<SharedTask> today(QThreadPool *helpers = nullptr) const;
    QList<SharedTask> inbox(QThreadPool *helpers = nullptr) const;
    QList<SharedTask> completed(QThreadPool *helpers = nullptr) const;
    // Today's tasks that are overdue, and those due today, in Today's order: the Today list's
    // two sections, sorted out as the tasks were gathered rather than by date again.
    QList<SharedTask> overdue(QThreadPool *helpers = nullptr) const;
    QList<SharedTask> dueToday(QThreadPool *helpers = nullptr) const;
    // Whether every task of Today is overdue (a neglected vault), or due today: its section is
    // then the whole list.
    bool allOverdue() const { return allOfToday(&Entry::overdue); }
    bool allDueToday() const { return allOfToday(&Entry::dueToday); }
    // Shares the tasks of that smart list (with Today's sections) once, here, so that asking
    // for them later costs nothing: called on the thread that gathered the digest, for the
    // list on show and those a switch is likely to show, before the digest is handed to the
    // main thread. The lists shared before stay shared. Nothing for a note's list. The idle
    // threads of `helpers` share a long list's chunks too.
    void share(TaskList::Kind kind, QThreadPool *helpers = nullptr);
    // How the runs of `kind` a view shows (Today: its overdue and due-today sections; Inbox,
    // Completed: the whole list) changed since `base`, when this digest was updated from it
    // and both share the tasks of `kind` (see share()); none otherwise.
    std::optional<QList<ListChange>> changesSince(
        const ListDigest &base, TaskList::Kind kind) const;
    // For each task of today(): 1 when it is overdue, 2 when due today, both or neither.
    QList<quint8> todaySections() const;
    int todayCount() const { return int(m_today.size()); }
    int inboxCount() const { return int(m_inbox.size()); }
    // Overdue plus due today over the Today list, as the badge counts it unfiltered.
    int todayBadgeCount() const { return m_todayBadge; }
    // Of Today, Inbox or Completed; kept up to date note by note.
    const ListTally &tally(TaskList::Kind kind) const;
    const FolderNode &folderTree() const { return m_folderTree; }

    // "Weekly" for ".../Projects/Weekly.md", "trip.notes" for "trip.notes.md".
    static QString listDisplayName(const QUrl &url);

private:
    // A note with tasks as gathered: where its tasks go among equal dates (by name, then, for
    // equal names, by path: the URL is shared with the note's key, its path only spelt out for
    // notes of equal names), and its task list, which its entries point into and which the
    // tasks shared from them keep alive. A note read again gets a new one.
    struct NoteOrder {
        QByteArray nameKey;
        QUrl url;
        QList<TaskItem> tasks;
    };
    // A note's list in the list set and the folder the tree files it under: made where the
    // note is gathered, by the threads sharing a vault's gathering, rather than one note after
    // another once the parts are merged.
    struct ListedNote {
        TaskList list;
        QString folder;
    };
    // A note of a part in name order: the head of its name key inline, so that comparing two
    // notes while merging the parts seldom has to fetch them. `at`: its place in the part's
    // name order; `part`: which part, set once the parts are merged.
    struct Named {
        std::array<quint64, 2> head;
        const NoteOrder *order;
        quint32 at;
        quint32 part;
    };
    // One task of a smart list with what orders it; plain pointers, so that lists of them
    // copy as bytes. `task` lives in `order->tasks`, `order` in m_notes, of every digest
    // holding the entry.
    struct Entry {
        const TaskItem *task;
        qint64 key;
        const NoteOrder *order;
        // While a digest is built from parts: where its note comes in name order, first among
        // the notes of its part, then among all; equal dates tie by it without fetching the
        // notes. Meaningless afterwards.
        quint32 rank;
        // On Today: which of its sections the task shows in; the badge counts one for each.
        bool overdue;
        bool dueToday;
    };
    enum class Kind : quint8 { today, inbox, completed };
    // Where entries went and came in one list (see ListChange), as updated() merged them.
    struct Places {
        QList<qsizetype> removed;
        QList<qsizetype> inserted;
    };
    // The runs whose places updated() keeps.
    enum class Run : quint8 { overdue, dueToday, inbox, completed, count };

    // `earlier`, the same note's order before it was read again, spares working out its sort
    // key anew.
    static std::shared_ptr<const NoteOrder> orderFor(
        const QUrl &url, const QList<TaskItem> &tasks, const NoteOrder *earlier = nullptr);
    static ListedNote listed(const QUrl &url, const QString &displayName);
    static Named named(const NoteOrder *order, quint32 at);
    // Appends the note's tasks that belong on each list, unsorted, each with `rank`.
    void gather(const NoteOrder *order, bool isDaily, const TodayRange &today, quint32 rank = 0);
    // Adds a note to a part being gathered, and sorts and counts the part once all are in.
    static void gatherInto(Part &part, const QUrl &url, const QList<TaskItem> &tasks, bool isDaily,
        const TodayRange &today);
    static void finishPart(Part &part);
    // The parts' lists merged; the parts' notes are checked against `tasksByFile` when given.
    static std::optional<ListDigest> merged(std::vector<Part> parts, const Inputs &inputs,
        QThreadPool *helpers, const TasksByFile *tasksByFile = nullptr);
    static bool less(const NoteOrder &a, const NoteOrder &b);
    static bool less(const Named &a, const Named &b);
    static bool less(Kind kind, const Entry &a, const Entry &b);
    // The same order for entries ranked (see Entry::rank) among the same notes.
    static bool rankedLess(Kind kind, const Entry &a, const Entry &b);
    static void sortEntries(Kind kind, QList<Entry> &entries);
    // The entries of `parts`, each sorted and ranked among all their notes, merged into one
    // sorted list.
    static QList<Entry> mergeSorted(Kind kind, QList<QList<Entry>> parts);
    // Sorts the smart lists' entries, ranked among their notes, and counts them into their
    // tallies.
    void sortAndCount();
    // Each entry's rank replaced by `ranks[rank]`.
    void rerank(const std::vector<quint32> &ranks);
    // The entries' tasks, only those with `flag` set when one is given.
    QList<SharedTask> tasksOf(const QList<Entry> &entries, bool Entry::*flag = nullptr,
        QThreadPool *helpers = nullptr) const;
    // Whether every task of Today has `flag` set: its section is the whole list, shared.
    bool allOfToday(bool Entry::*flag) const;
    // The badge count, and when `listsChanged` the list set and the folder tree.
    void finish(bool listsChanged);
    void countBadge();
    // The list set (the smart lists, then `notes`, in name order) and its folder tree.
    void listNotes(QList<ListedNote> notes);
    // Forgets the tasks shared: a digest updated from this one shares its own.
    void unshare();
    // The tasks of `kind` shared by share(), if they were.
    const QList<SharedTask> *shared(Kind kind) const;

    Inputs m_inputs;
    // The notes with tasks; a note keeps its order while it has tasks, and the entries of its
    // tasks are known by it.
    QHash<QUrl, std::shared_ptr<const NoteOrder>> m_notes;
    QList<TaskList> m_lists;
    QList<Entry> m_today;
    QList<Entry> m_inbox;
    QList<Entry> m_completed;
    ListTally m_todayTally;
    ListTally m_inboxTally;
    ListTally m_completedTally;
    int m_todayBadge = 0;
    FolderNode m_folderTree;
    // The digest this one was updated from, only ever compared with while that one is alive
    // (see changesSince), and where each run's entries went and came since.
    const ListDigest *m_updatedFrom = nullptr;
    std::array<Places, size_t(Run::count)> m_places;
    // The smart lists whose tasks were shared already, by Kind, with Today's sections.
    std::array<std::optional<QList<SharedTask>>, 3> m_shared;
    QList<SharedTask> m_sharedOverdue;
    QList<SharedTask> m_sharedDueToday;
};

class ListDigest::Part {
public:
    qsizetype noteCount() const { return orders.size(); }

private:
    friend class ListDigest;
    // Room for that many notes.
    void reserve(qsizetype notes)
    {
        orders.reserve(notes);
        named.reserve(notes);
        listed.reserve(notes);
    }

    // The smart lists' entries, sorted, and their tallies.
    ListDigest lists;
    QList<std::shared_ptr<const NoteOrder>> orders;
    // The same notes in name order, and their lists in that order, for the list set.
    QList<Named> named;
    QList<ListedNote> listed;
};

} // namespace Quorrel
