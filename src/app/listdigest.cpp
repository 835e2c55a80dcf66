#include "app/listdigest.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <iterator>
#include <limits>
#include <vector>

#include <QSet>
#include <QThreadPool>
#include <QtEndian>

#include "app/foldertreebuilder.h"
#include "app/namecollator.h"
#include "app/todayrange.h"
#include "platform/threads/chunkedwork.h"
#include "platform/threads/parallelwork.h"

namespace Quorrel {

namespace {

qint64 msecs(const std::optional<QDateTime> &date)
{
    return date->toMSecsSinceEpoch();
}

// Entries per chunk of a long list whose tasks are shared in chunks: few enough that a chunk's
// list comes from the heap's free room, not from pages mapped afresh.
constexpr qsizetype sharedChunk = 2048;

// Notes one thread gathers at a time when several share a vault's gathering.
constexpr qsizetype notesPerPart = 1024;

// Sorted runs merged into one sorted list: pairwise, so that each item is copied once per
// halving of the runs.
template <typename T, typename Less> QList<T> mergedRuns(QList<QList<T>> runs, const Less &before)
{
    while (runs.size() > 1) {
        QList<QList<T>> merged;
        merged.reserve((runs.size() + 1) / 2);
        for (qsizetype i = 0; i + 1 < runs.size(); i += 2) {
            QList<T> both(runs[i].size() + runs[i + 1].size());
            std::merge(runs[i].cbegin(), runs[i].cend(), runs[i + 1].cbegin(), runs[i + 1].cend(),
                both.begin(), before);
            merged.append(std::move(both));
        }
        if (runs.size() % 2 != 0)
            merged.append(std::move(runs.last()));
        runs = std::move(merged);
    }
    return runs.isEmpty() ? QList<T>() : std::move(runs.first());
}

} // namespace

bool ListDigest::Inputs::sameDayAndPlace(const Inputs &other) const
{
    return date.zone == other.date.zone && date.today() == other.date.today()
        && dailyNote == other.dailyNote && vaultPath == other.vaultPath;
}

QString ListDigest::listDisplayName(const QUrl &url)
{
    const QString name = url.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

ListDigest::ListedNote ListDigest::listed(const QUrl &url, const QString &displayName)
{
    ListedNote note { TaskList::makeFile(url, displayName), {} };
    note.folder = FolderTreeBuilder::noteFolder(note.list);
    return note;
}

ListDigest::Named ListDigest::named(const NoteOrder *order, quint32 at)
{
    // Zeros after a short key keep the order of the keys: a key sorts before any it begins.
    std::array<uchar, 16> head {};
    std::copy_n(order->nameKey.constData(), std::min(order->nameKey.size(), qsizetype(head.size())),
        head.begin());
    return { { qFromBigEndian<quint64>(head.data()), qFromBigEndian<quint64>(head.data() + 8) },
        order, at, 0 };
}

std::shared_ptr<const ListDigest::NoteOrder> ListDigest::orderFor(
    const QUrl &url, const QList<TaskItem> &tasks, const NoteOrder *earlier)
{
    if (earlier)
        return std::make_shared<const NoteOrder>(
            NoteOrder { earlier->nameKey, earlier->url, tasks });
    return std::make_shared<const NoteOrder>(
        NoteOrder { NameCollator::forThread().sortKey(listDisplayName(url)), url, tasks });
}

void ListDigest::gather(const NoteOrder *order, bool isDaily, const TodayRange &today, quint32 rank)
{
    const QList<TaskItem> &tasks = order->tasks;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const TaskItem &task = tasks.at(i);
        if (task.status.isFinished()) {
            m_completed.append(
                { &task, task.done ? msecs(task.done) : std::numeric_limits<qint64>::min(), order,
                    rank, false, false });
            continue;
        }
        if (today.holds(task, isDaily)) {
            const qint64 key = TodayRange::sortKey(task);
            // Undated tasks are on Today only as tasks of today's daily note: due today.
            m_today.append(
                { &task, key, order, rank, today.isBefore(task.due ? task.due : task.scheduled),
                    today.isDueToday(task, isDaily) });
        }
        if (!isDaily && !task.due && !task.scheduled && !task.start)
            m_inbox.append({ &task, 0, order, rank, false, false });
    }
}

bool ListDigest::less(const NoteOrder &a, const NoteOrder &b)
{
    if (a.nameKey != b.nameKey)
        return a.nameKey < b.nameKey;
    return a.url.path() < b.url.path();
}

bool ListDigest::less(const Named &a, const Named &b)
{
    if (a.head != b.head)
        return a.head < b.head;
    return less(*a.order, *b.order);
}

bool ListDigest::less(Kind kind, const Entry &a, const Entry &b)
{
    if (a.key != b.key)
        return kind == Kind::completed ? a.key > b.key : a.key < b.key;
    if (a.order != b.order)
        return less(*a.order, *b.order);
    return a.task->lineIndex < b.task->lineIndex;
}

bool ListDigest::rankedLess(Kind kind, const Entry &a, const Entry &b)
{
    if (a.key != b.key)
        return kind == Kind::completed ? a.key > b.key : a.key < b.key;
    if (a.rank != b.rank)
        return a.rank < b.rank;
    return a.task->lineIndex < b.task->lineIndex;
}

const ListTally &ListDigest::tally(TaskList::Kind kind) const
{
    switch (kind) {
    case TaskList::today:
        return m_todayTally;
    case TaskList::inbox:
        return m_inboxTally;
    case TaskList::completed:
    case TaskList::file:
        break;
    }
    Q_ASSERT(kind == TaskList::completed);
    return m_completedTally;
}

void ListDigest::sortEntries(Kind kind, QList<Entry> &entries)
{
    std::sort(entries.begin(), entries.end(),
        [kind](const Entry &a, const Entry &b) { return less(kind, a, b); });
}

QList<quint8> ListDigest::todaySections() const
{
    QList<quint8> sections;
    sections.reserve(m_today.size());
    for (const Entry &entry : m_today)
        sections.append(quint8((entry.overdue ? 1 : 0) | (entry.dueToday ? 2 : 0)));
    return sections;
}

QList<SharedTask> ListDigest::tasksOf(
    const QList<Entry> &entries, bool Entry::*flag, QThreadPool *helpers) const
{
    // Each task costs a count on its note's list, and the notes lie all over the heap: the
    // note and then its list's header (right before its tasks) are fetched ahead, which takes
    // most of the waiting off a long list, and a long list's chunks wait side by side.
    const auto share = [&entries, flag](qsizetype from, qsizetype to) {
        constexpr qsizetype noteAhead = 16;
        constexpr qsizetype listAhead = 8;
        QList<SharedTask> tasks;
        tasks.reserve(to - from);
        for (qsizetype i = from; i < to; ++i) {
            const Entry &entry = entries.at(i);
            if (i + noteAhead < to)
                __builtin_prefetch(entries.at(i + noteAhead).order);
            if (i + listAhead < to) {
                const QList<TaskItem> &ahead = entries.at(i + listAhead).order->tasks;
                __builtin_prefetch(reinterpret_cast<const void *>(quintptr(ahead.constData()) - 1));
            }
            if (!flag || entry.*flag)
                tasks.append(
                    SharedTask(entry.order->tasks, entry.task - entry.order->tasks.constData()));
        }
        return tasks;
    };
    if (entries.size() <= sharedChunk)
        return share(0, entries.size());
    // Moved, the tasks cost no count again; joined by the threads that shared them.
    return ChunkedWork::joined(
        helpers, ChunkedWork::map<QList<SharedTask>>(helpers, entries.size(), sharedChunk, share));
}

const QList<SharedTask> *ListDigest::shared(Kind kind) const
{
    const std::optional<QList<SharedTask>> &tasks = m_shared.at(size_t(kind));
    return tasks ? &*tasks : nullptr;
}

QList<SharedTask> ListDigest::today(QThreadPool *helpers) const
{
    const QList<SharedTask> *tasks = shared(Kind::today);
    return tasks ? *tasks : tasksOf(m_today, nullptr, helpers);
}

QList<SharedTask> ListDigest::inbox(QThreadPool *helpers) const
{
    const QList<SharedTask> *tasks = shared(Kind::inbox);
    return tasks ? *tasks : tasksOf(m_inbox, nullptr, helpers);
}

QList<SharedTask> ListDigest::completed(QThreadPool *helpers) const
{
    const QList<SharedTask> *tasks = shared(Kind::completed);
    return tasks ? *tasks : tasksOf(m_completed, nullptr, helpers);
}

QList<SharedTask> ListDigest::overdue(QThreadPool *helpers) const
{
    return shared(Kind::today) ? m_sharedOverdue : tasksOf(m_today, &Entry::overdue, helpers);
}

QList<SharedTask> ListDigest::dueToday(QThreadPool *helpers) const
{
    return shared(Kind::today) ? m_sharedDueToday : tasksOf(m_today, &Entry::dueToday, helpers);
}

bool ListDigest::allOfToday(bool Entry::*flag) const
{
    return std::all_of(
        m_today.cbegin(), m_today.cend(), [flag](const Entry &entry) { return entry.*flag; });
}

void ListDigest::share(TaskList::Kind kind, QThreadPool *helpers)
{
    switch (kind) {
    case TaskList::today: {
        const QList<SharedTask> &tasks
            = m_shared.at(size_t(Kind::today)).emplace(tasksOf(m_today, nullptr, helpers));
        // A neglected vault's Today is all overdue: the section is the list itself.
        m_sharedOverdue = allOverdue() ? tasks : tasksOf(m_today, &Entry::overdue, helpers);
        m_sharedDueToday = allDueToday() ? tasks : tasksOf(m_today, &Entry::dueToday, helpers);
        return;
    }
    case TaskList::inbox:
        m_shared.at(size_t(Kind::inbox)) = tasksOf(m_inbox, nullptr, helpers);
        return;
    case TaskList::completed:
        m_shared.at(size_t(Kind::completed)) = tasksOf(m_completed, nullptr, helpers);
        return;
    case TaskList::file:
        break;
    }
}

void ListDigest::unshare()
{
    m_shared = {};
    m_sharedOverdue.clear();
    m_sharedDueToday.clear();
}

void ListDigest::sortAndCount()
{
    for (const auto &list : { std::pair(Kind::today, &m_today), std::pair(Kind::inbox, &m_inbox),
             std::pair(Kind::completed, &m_completed) }) {
        const Kind kind = list.first;
        std::sort(list.second->begin(), list.second->end(),
            [kind](const Entry &a, const Entry &b) { return rankedLess(kind, a, b); });
    }
    for (const auto &[entries, tally] : { std::pair(&m_today, &m_todayTally),
             std::pair(&m_inbox, &m_inboxTally), std::pair(&m_completed, &m_completedTally) })
        for (const Entry &entry : std::as_const(*entries))
            tally->add(*entry.task, 1);
}

void ListDigest::rerank(const std::vector<quint32> &ranks)
{
    for (QList<Entry> *entries : { &m_today, &m_inbox, &m_completed }) {
        for (Entry &entry : *entries)
            entry.rank = ranks[entry.rank];
    }
}

QList<ListDigest::Entry> ListDigest::mergeSorted(Kind kind, QList<QList<Entry>> parts)
{
    return mergedRuns(std::move(parts),
        [kind](const Entry &a, const Entry &b) { return rankedLess(kind, a, b); });
}

void ListDigest::gatherInto(Part &part, const QUrl &url, const QList<TaskItem> &tasks, bool isDaily,
    const TodayRange &today)
{
    const QString displayName = listDisplayName(url);
    auto order = std::make_shared<const NoteOrder>(
        NoteOrder { NameCollator::forThread().sortKey(displayName), url, tasks });
    part.lists.gather(order.get(), isDaily, today, quint32(part.orders.size()));
    part.orders.append(std::move(order));
    // Its folder comes once every note of the part is in (see finishPart()).
    part.listed.append({ TaskList::makeFile(url, displayName), {} });
}

void ListDigest::finishPart(Part &part)
{
    // The notes in name order first: their entries then tie by place, not by name. What is
    // only needed until the parts are merged is laid out in place, or after everything the
    // digest keeps: else the blocks it leaves free sit between kept ones and stay taken.
    const qsizetype count = part.orders.size();
    for (qsizetype at = 0; at < count; ++at)
        part.named.append(named(part.orders.at(at).get(), quint32(at)));
    std::sort(part.named.begin(), part.named.end(),
        [](const Named &a, const Named &b) { return less(a, b); });
    std::vector<quint32> places(static_cast<size_t>(count));
    for (qsizetype place = 0; place < count; ++place) {
        places[part.named[place].at] = quint32(place);
        part.named[place].at = quint32(place);
    }
    part.lists.rerank(places);
    part.lists.sortAndCount();
    // The lists into name order too, one cycle of the permutation after another.
    for (size_t at = 0; at < places.size(); ++at) {
        while (places[at] != at) {
            const size_t to = places[at];
            std::swap(part.listed[qsizetype(at)], part.listed[qsizetype(to)]);
            std::swap(places[at], places[to]);
        }
    }
    for (ListedNote &note : part.listed)
        note.folder = FolderTreeBuilder::noteFolder(note.list);
}

ListDigest::Part ListDigest::gatherPart(const Notes &notes, const Inputs &inputs)
{
    Part part;
    const TodayRange today(inputs.date);
    part.reserve(notes.size());
    for (const auto &[url, tasks] : notes) {
        if (!tasks.isEmpty())
            gatherInto(part, url, tasks, inputs.dailyNote == url, today);
    }
    finishPart(part);
    return part;
}

ListDigest ListDigest::build(
    const TasksByFile &tasksByFile, const Inputs &inputs, QThreadPool *helpers)
{
    const TodayRange today(inputs.date);
    std::vector<TasksByFile::const_iterator> notes;
    notes.reserve(size_t(tasksByFile.size()));
    for (auto it = tasksByFile.cbegin(); it != tasksByFile.cend(); ++it) {
        if (!it.value().isEmpty())
            notes.push_back(it);
    }
    // Parts of the notes are gathered, sorted and counted apart, on whichever thread takes
    // them, then merged: the order is the same, as no two entries compare equal.
    const qsizetype partCount = (qsizetype(notes.size()) + notesPerPart - 1) / notesPerPart;
    std::vector<Part> parts(size_t(std::max<qsizetype>(partCount, 1)));
    std::atomic<size_t> nextPart = 0;
    const auto gatherParts = [&] {
        for (size_t part = nextPart++; part < parts.size(); part = nextPart++) {
            const size_t end = std::min(notes.size(), (part + 1) * size_t(notesPerPart));
            parts[part].reserve(qsizetype(end - part * size_t(notesPerPart)));
            for (size_t i = part * size_t(notesPerPart); i < end; ++i) {
                const auto note = notes[i];
                gatherInto(
                    parts[part], note.key(), note.value(), inputs.dailyNote == note.key(), today);
            }
            finishPart(parts[part]);
        }
    };
    if (helpers && parts.size() > 1)
        ParallelWork::run(*helpers, int(parts.size()) - 1, gatherParts);
    else
        gatherParts();
    return *merged(std::move(parts), inputs, helpers);
}

std::optional<ListDigest> ListDigest::fromParts(std::vector<Part> parts,
    const TasksByFile &tasksByFile, const Inputs &inputs, QThreadPool *helpers)
{
    return merged(std::move(parts), inputs, helpers, &tasksByFile);
}

std::optional<ListDigest> ListDigest::merged(std::vector<Part> parts, const Inputs &inputs,
    QThreadPool *helpers, const TasksByFile *tasksByFile)
{
    ListDigest digest;
    digest.m_inputs = inputs;
    qsizetype noteCount = 0;
    for (const Part &part : parts)
        noteCount += part.noteCount();
    digest.m_notes.reserve(noteCount);
    // The notes in name order first: each part's entries are then ranked among all the notes,
    // and the lists merge without fetching a note.
    QList<QList<Named>> named;
    std::vector<std::vector<quint32>> ranks(parts.size());
    for (size_t part = 0; part < parts.size(); ++part) {
        for (Named &note : parts[part].named)
            note.part = quint32(part);
        named.append(std::move(parts[part].named));
        ranks[part].resize(size_t(parts[part].noteCount()));
    }
    const QList<Named> inOrder
        = mergedRuns(std::move(named), [](const Named &a, const Named &b) { return less(a, b); });
    QList<ListedNote> listedNotes;
    listedNotes.reserve(inOrder.size());
    for (qsizetype rank = 0; rank < inOrder.size(); ++rank) {
        const Named &note = inOrder.at(rank);
        ranks[note.part][note.at] = quint32(rank);
        listedNotes.append(std::move(parts[note.part].listed[note.at]));
    }
    ChunkedWork::run(parts.size() > 1 ? helpers : nullptr, qsizetype(parts.size()), 1,
        [&](qsizetype part, qsizetype, qsizetype) {
            parts[size_t(part)].lists.rerank(ranks[size_t(part)]);
        });
    QList<QList<Entry>> todays;
    QList<QList<Entry>> inboxes;
    QList<QList<Entry>> completeds;
    for (Part &part : parts) {
        ListDigest &gathered = part.lists;
        todays.append(std::move(gathered.m_today));
        inboxes.append(std::move(gathered.m_inbox));
        completeds.append(std::move(gathered.m_completed));
        digest.m_todayTally.add(gathered.m_todayTally);
        digest.m_inboxTally.add(gathered.m_inboxTally);
        digest.m_completedTally.add(gathered.m_completedTally);
    }
    // Parts gathered elsewhere hold exactly the publication's notes when each of theirs is
    // there with its very list and no note with tasks is left over.
    std::atomic<bool> matches = true;
    const auto check = [&] {
        qsizetype withTasks = 0;
        for (auto it = tasksByFile->cbegin(); it != tasksByFile->cend(); ++it)
            withTasks += it.value().isEmpty() ? 0 : 1;
        if (withTasks != noteCount)
            matches = false;
        for (const Part &part : parts) {
            for (const std::shared_ptr<const NoteOrder> &order : part.orders) {
                if (!matches)
                    return;
                const auto found = tasksByFile->constFind(order->url);
                if (found == tasksByFile->cend() || !found.value().isSharedWith(order->tasks))
                    matches = false;
            }
        }
    };
    // What is left are pieces of work apart from one another, the longest first: each goes to
    // whichever thread is free, so that the lists wait for the longest alone rather than for
    // all of them in turn.
    const std::function<void()> pieces[] = {
        [&] { digest.listNotes(std::move(listedNotes)); },
        [&] { digest.m_completed = mergeSorted(Kind::completed, std::move(completeds)); },
        [&] { digest.m_today = mergeSorted(Kind::today, std::move(todays)); },
        [&] {
            for (const Part &part : parts) {
                for (const std::shared_ptr<const NoteOrder> &order : part.orders)
                    digest.m_notes.insert(order->url, order);
            }
        },
        [&] { digest.m_inbox = mergeSorted(Kind::inbox, std::move(inboxes)); },
        [&] {
            if (tasksByFile)
                check();
        },
    };
    std::atomic<size_t> nextPiece = 0;
    const auto runPieces = [&] {
        for (size_t piece = nextPiece++; piece < std::size(pieces); piece = nextPiece++)
            pieces[piece]();
    };
    if (helpers && parts.size() > 1)
        ParallelWork::run(*helpers, int(std::size(pieces)) - 1, runPieces);
    else
        runPieces();
    // A note in two parts would be one entry of the table but two of the lists.
    if (!matches || digest.m_notes.size() != noteCount)
        return std::nullopt;
    digest.countBadge();
    return digest;
}

std::optional<ListDigest> ListDigest::updated(const TasksByFile &tasksByFile,
    const QList<QUrl> &changed, const QList<QUrl> &removed, const Inputs &inputs) const
{
    if (!m_inputs.sameDayAndPlace(inputs))
        return std::nullopt;
    QList<QUrl> fresh;
    QList<QUrl> gone = removed;
    for (const QUrl &url : changed) {
        if (tasksByFile.value(url).isEmpty())
            gone.append(url);
        else
            fresh.append(url);
    }

    ListDigest next = *this;
    next.m_inputs = inputs;
    next.m_updatedFrom = this;
    next.m_places = {};
    if (fresh.isEmpty() && gone.isEmpty())
        return next;
    // Other tasks: shared again by whoever hands the new digest on.
    next.unshare();

    // The entries of a changed or removed note are known by its order.
    QSet<const NoteOrder *> stale;
    bool listsChanged = false;
    for (const QUrl &url : std::as_const(gone)) {
        const auto known = m_notes.constFind(url);
        if (known == m_notes.cend())
            continue;
        listsChanged = true;
        stale.insert(known->get());
        next.m_notes.remove(url);
    }
    ListDigest added;
    const TodayRange today(inputs.date);
    for (const QUrl &url : std::as_const(fresh)) {
        const std::shared_ptr<const NoteOrder> earlier = m_notes.value(url);
        if (earlier)
            stale.insert(earlier.get());
        else
            listsChanged = true;
        const auto order = orderFor(url, *tasksByFile.constFind(url), earlier.get());
        next.m_notes.insert(url, order);
        added.gather(order.get(), inputs.dailyNote == url, today);
    }

    // The untouched entries keep their order; the new ones merge in where they sort. The tally
    // loses the tasks left out and gains the new ones. Where entries went and came is noted as
    // they are merged, for each run a view shows: the whole list, or on Today each section.
    struct Noted {
        Places *places;
        bool Entry::*flag;
        qsizetype before = 0;
        qsizetype after = 0;
    };
    const auto merge = [&stale](Kind kind, const QList<Entry> &old, QList<Entry> &fresher,
                           ListTally &tally, QList<Noted> runs) {
        sortEntries(kind, fresher);
        for (const Entry &entry : std::as_const(fresher))
            tally.add(*entry.task, 1);
        const bool touched = std::any_of(old.cbegin(), old.cend(),
            [&stale](const Entry &entry) { return stale.contains(entry.order); });
        if (!touched && fresher.isEmpty())
            return old;
        const auto note = [&runs](const Entry &entry, bool went) {
            for (Noted &run : runs) {
                if (run.flag && !(entry.*run.flag))
                    continue;
                if (went)
                    run.places->removed.append(run.before++);
                else
                    run.places->inserted.append(run.after++);
            }
        };
        const auto keep = [&runs](const Entry &entry) {
            for (Noted &run : runs) {
                if (!run.flag || entry.*run.flag) {
                    ++run.before;
                    ++run.after;
                }
            }
        };
        QList<Entry> merged;
        merged.reserve(old.size() + fresher.size());
        auto insert = fresher.cbegin();
        for (const Entry &entry : old) {
            if (stale.contains(entry.order)) {
                tally.add(*entry.task, -1);
                note(entry, true);
                continue;
            }
            while (insert != fresher.cend() && less(kind, *insert, entry)) {
                note(*insert, false);
                merged.append(*insert++);
            }
            keep(entry);
            merged.append(entry);
        }
        while (insert != fresher.cend()) {
            note(*insert, false);
            merged.append(*insert++);
        }
        return merged;
    };
    Places *places = next.m_places.data();
    next.m_today = merge(Kind::today, m_today, added.m_today, next.m_todayTally,
        { { &places[int(Run::overdue)], &Entry::overdue },
            { &places[int(Run::dueToday)], &Entry::dueToday } });
    next.m_inbox = merge(Kind::inbox, m_inbox, added.m_inbox, next.m_inboxTally,
        { { &places[int(Run::inbox)], nullptr } });
    next.m_completed = merge(Kind::completed, m_completed, added.m_completed, next.m_completedTally,
        { { &places[int(Run::completed)], nullptr } });
    next.finish(listsChanged);
    return next;
}

std::optional<QList<ListChange>> ListDigest::changesSince(
    const ListDigest &base, TaskList::Kind kind) const
{
    if (m_updatedFrom != &base)
        return std::nullopt;
    const auto change
        = [this](Run run, const QList<SharedTask> &before, const QList<SharedTask> &after) {
              const Places &places = m_places.at(size_t(run));
              return ListChange { before, after, places.removed, places.inserted };
          };
    const auto sharedByBoth
        = [this, &base](Kind shared) { return this->shared(shared) && base.shared(shared); };
    switch (kind) {
    case TaskList::today:
        if (!sharedByBoth(Kind::today))
            return std::nullopt;
        return QList<ListChange> { change(Run::overdue, base.m_sharedOverdue, m_sharedOverdue),
            change(Run::dueToday, base.m_sharedDueToday, m_sharedDueToday) };
    case TaskList::inbox:
        if (!sharedByBoth(Kind::inbox))
            return std::nullopt;
        return QList<ListChange> { change(
            Run::inbox, *base.shared(Kind::inbox), *shared(Kind::inbox)) };
    case TaskList::completed:
        if (!sharedByBoth(Kind::completed))
            return std::nullopt;
        return QList<ListChange> { change(
            Run::completed, *base.shared(Kind::completed), *shared(Kind::completed)) };
    case TaskList::file:
        break;
    }
    return std::nullopt;
}

void ListDigest::finish(bool listsChanged)
{
    countBadge();
    if (!listsChanged)
        return;
    QList<const NoteOrder *> notes;
    notes.reserve(m_notes.size());
    for (const std::shared_ptr<const NoteOrder> &order : std::as_const(m_notes))
        notes.append(order.get());
    std::sort(notes.begin(), notes.end(),
        [](const NoteOrder *a, const NoteOrder *b) { return less(*a, *b); });
    QList<ListedNote> listedNotes;
    listedNotes.reserve(notes.size());
    for (const NoteOrder *note : std::as_const(notes))
        listedNotes.append(listed(note->url, listDisplayName(note->url)));
    listNotes(std::move(listedNotes));
}

void ListDigest::countBadge()
{
    m_todayBadge = 0;
    for (const Entry &entry : std::as_const(m_today))
        m_todayBadge += int(entry.overdue) + int(entry.dueToday);
}

void ListDigest::listNotes(QList<ListedNote> notes)
{
    QList<TaskList> lists;
    lists.reserve(qsizetype(notes.size()) + 3);
    lists << TaskList(TaskList::today) << TaskList(TaskList::inbox)
          << TaskList(TaskList::completed);
    // The notes come in name order (see less()), which the tree's folders keep.
    std::optional<FolderTreeBuilder> tree;
    if (m_inputs.vaultPath)
        tree.emplace(*m_inputs.vaultPath, FolderTreeBuilder::ListOrder::byName);
    for (ListedNote &note : notes) {
        if (tree)
            tree->add(note.list, note.folder);
        lists.append(std::move(note.list));
    }
    m_lists = std::move(lists);
    m_folderTree = tree ? tree->build() : FolderNode();
}

} // namespace Quorrel
