#include "intents/entities/taskentityquery.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include <QHash>
#include <QJsonArray>

#include "app/appstate.h"
#include "app/listqueries.h"
#include "identity/notepathresolver.h"
#include "identity/taskidentitystore.h"
#include "intents/entities/taskquerysubject.h"
#include "intents/environment/intentappstate.h"
#include "intents/environment/intentenvironment.h"
#include "intents/runtime/taskintenterror.h"
#include "model/taskitem.h"
#include "model/text.h"
#include "platform/threads/mainthread.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace TaskQueryInternals {

struct LoadedTask {
    const TaskItem *task;
    qsizetype file;
};

struct Loaded {
    // A note's list and path are only worked out (which reads the file system) for a note
    // one of whose tasks is answered, or when a condition asks for the list.
    struct File {
        // Into the snapshot, which outlives it: a copy per note would touch every note's
        // URL, each last written by another thread.
        const QUrl *url;
        const QList<TaskItem> *tasks;
        // The top-level tasks of the notes before this one.
        qsizetype tasksBefore;
        std::optional<TaskEntity::Note> note;
    };
    using Task = LoadedTask;

    TaskEntityQuery::Snapshot snapshot;
    QUrl root;
    ScanReadiness readiness = ScanReadiness::ready;
    std::vector<File> files;
    // The notes' top-level tasks: what the pass over the notes is shared out by.
    qsizetype topLevelTasks = 0;
    // Every task of every note, made only for the calls that go through all of them.
    const std::vector<Task> &tasks()
    {
        if (!m_tasks) {
            m_tasks.emplace();
            for (qsizetype file = 0; file < qsizetype(files.size()); ++file)
                forEachTaskOf(file, [&](const Task &task) { m_tasks->push_back(task); });
        }
        return *m_tasks;
    }
    // Calls `visit` for every task of the note, each before its subtasks, in line order.
    template <typename F> void forEachTaskOf(qsizetype file, const F &visit) const
    {
        const auto walk = [&](const auto &self, const QList<TaskItem> &level) -> void {
            for (const TaskItem &task : level) {
                visit(Task { &task, file });
                self(self, task.subtasks);
            }
        };
        walk(walk, *files[size_t(file)].tasks);
    }
    // The vault folder resolved once, and each folder below it once, for all the notes the
    // call works out: not every note's whole path.
    std::unique_ptr<NotePathResolver> resolver = std::make_unique<NotePathResolver>();
    std::optional<QStringList> rootParts;

    const TaskEntity::Note &note(qsizetype file)
    {
        File &entry = files[file];
        if (!entry.note) {
            if (!rootParts)
                rootParts = NotePathResolver::rootComponents(root);
            entry.note = TaskEntity::Note::of(*entry.url, *resolver, *rootParts);
        }
        return *entry.note;
    }

private:
    std::optional<std::vector<Task>> m_tasks;
};

// A task of the snapshot with the properties the conditions and sorts read; its id and the
// rest of its entity are only made for the tasks that make it into an answer.
struct Candidate {
    Loaded::Task task;
    TaskEntity properties;
};

} // namespace TaskQueryInternals

namespace {

using TaskQueryInternals::Candidate;
using TaskQueryInternals::Loaded;

// UTF-16 code units compared so that the result is the order of code points: a surrogate
// (a code point above U+FFFF) goes after U+E000…U+FFFF.
int compareCodePoints(QStringView a, QStringView b)
{
    const qsizetype length = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x == y)
            continue;
        const auto fix = [](char16_t c) -> char16_t {
            if (c >= 0xD800 && c < 0xE000)
                return c + 0x2000;
            if (c >= 0xE000)
                return c - 0x800;
            return c;
        };
        if (x >= 0xD800 && y >= 0xD800) {
            x = fix(x);
            y = fix(y);
        }
        return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

qint64 instant(const std::optional<QDateTime> &date)
{
    return date->toMSecsSinceEpoch();
}

const TaskEntity &entityOf(const TaskEntity &entity)
{
    return entity;
}

const TaskEntity &entityOf(const Candidate &candidate)
{
    return candidate.properties;
}

// Whether an entity meets the request's conditions: all of them, or one; any without
// conditions.
bool keeps(const TaskEntityQuery::Request &request, const TaskEntity &entity)
{
    if (request.comparators.isEmpty())
        return true;
    return request.mode == TaskEntityQuery::Mode::all
        ? TaskQueryComparator::allMatch(request.comparators, entity)
        : TaskQueryComparator::anyMatch(request.comparators, entity);
}

// Conditions in the order a task is best tested in: those read straight from the task first,
// then those that make a text of it (the most costly last). Each condition only says yes or
// no, so the order changes what a task costs, never whether it is kept.
QList<TaskQueryComparator> cheapestFirst(QList<TaskQueryComparator> comparators)
{
    using Kind = TaskQueryComparator::Kind;
    const auto cost = [](const TaskQueryComparator &comparator) {
        switch (comparator.kind) {
        case Kind::isCompleted:
        case Kind::isFlagged:
        case Kind::priorityEquals:
        case Kind::priorityAtLeast:
        case Kind::priorityAtMost:
        case Kind::statusEquals:
            return 0;
        case Kind::dueEquals:
        case Kind::dueBefore:
        case Kind::dueAfter:
        case Kind::dueBetween:
        case Kind::listEquals:
            return 1;
        case Kind::headingEquals:
        case Kind::headingContains:
            return 2;
        case Kind::titleEquals:
        case Kind::titleContains:
        case Kind::titleHasPrefix:
        case Kind::titleHasSuffix:
            return 3;
        case Kind::tagsContain:
            return 4;
        }
        return 4;
    };
    std::stable_sort(comparators.begin(), comparators.end(),
        [&](const TaskQueryComparator &a, const TaskQueryComparator &b) {
            return cost(a) < cost(b);
        });
    return comparators;
}

// keeps() for a task of a pass, over the conditions in cheapestFirst() order.
bool keepsSubject(const QList<TaskQueryComparator> &ordered, TaskEntityQuery::Mode mode,
    const TaskQuerySubject &subject)
{
    const auto holds
        = [&](const TaskQueryComparator &comparator) { return comparator.matches(subject); };
    if (ordered.isEmpty())
        return true;
    return mode == TaskEntityQuery::Mode::all
        ? std::all_of(ordered.cbegin(), ordered.cend(), holds)
        : std::any_of(ordered.cbegin(), ordered.cend(), holds);
}

template <typename T> void sortBy(const TaskEntityQuery::Sort &sort, QList<T> &items)
{
    enum class Key { title, dueDate, priorityLevel, completionDate };
    Key key;
    if (sort.property == u"title"_s)
        key = Key::title;
    else if (sort.property == u"dueDate"_s)
        key = Key::dueDate;
    else if (sort.property == u"priorityLevel"_s)
        key = Key::priorityLevel;
    else if (sort.property == u"completionDate"_s)
        key = Key::completionDate;
    else
        return;

    // The keys once per entity rather than once per comparison: titles are normalised.
    struct Value {
        bool present = false;
        qint64 number = 0;
        QString text;
    };
    std::vector<Value> values(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const TaskEntity &entity = entityOf(items.at(i));
        Value &value = values[i];
        switch (key) {
        case Key::title:
            value = { true, 0, Text::nfc(entity.title) };
            break;
        case Key::dueDate:
            if (entity.dueDate)
                value = { true, instant(entity.dueDate), {} };
            break;
        case Key::completionDate:
            if (entity.completionDate)
                value = { true, instant(entity.completionDate), {} };
            break;
        case Key::priorityLevel:
            if (entity.priorityLevel)
                value = { true, static_cast<int>(*entity.priorityLevel), {} };
            break;
        }
    }
    std::vector<qsizetype> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    const bool ascending = sort.ascending;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype left, qsizetype right) {
        const Value &a = values[left];
        const Value &b = values[right];
        if (!a.present)
            return false;
        if (!b.present)
            return true;
        const int compared = key == Key::title ? compareCodePoints(a.text, b.text)
                                               : (a.number < b.number ? -1 : a.number > b.number);
        return ascending ? compared < 0 : compared > 0;
    });
    QList<T> sorted;
    sorted.reserve(items.size());
    for (const qsizetype index : order)
        sorted.append(std::move(items[index]));
    items = std::move(sorted);
}

// Only what the conditions and sorts read.
TaskEntity::Needs needsOf(const TaskEntityQuery::Request &request)
{
    using Kind = TaskQueryComparator::Kind;
    TaskEntity::Needs needs { false, false, false, false };
    for (const TaskQueryComparator &comparator : request.comparators) {
        switch (comparator.kind) {
        case Kind::titleEquals:
        case Kind::titleContains:
        case Kind::titleHasPrefix:
        case Kind::titleHasSuffix:
            needs.title = true;
            break;
        case Kind::tagsContain:
            needs.tags = true;
            break;
        case Kind::listEquals:
            needs.list = true;
            break;
        case Kind::headingEquals:
        case Kind::headingContains:
            needs.heading = true;
            break;
        default:
            break;
        }
    }
    for (const TaskEntityQuery::Sort &sort : request.sorts)
        needs.title = needs.title || sort.property == u"title"_s;
    return needs;
}

// Last descriptor first, each a stable sort: the first decides, the others order ties.
template <typename T> void sortAll(const TaskEntityQuery::Request &request, QList<T> &items)
{
    for (auto sort = request.sorts.crbegin(); sort != request.sorts.crend(); ++sort)
        sortBy(*sort, items);
}

} // namespace

std::optional<TaskEntityQuery::Request> TaskEntityQuery::Request::fromJson(
    const QJsonObject &json, QString *problem)
{
    const auto fail = [&](const QString &why) -> std::optional<Request> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    Request request;
    const QJsonValue conditions = json.value(u"conditions"_s);
    if (!conditions.isUndefined() && !conditions.isArray())
        return fail(u"\"conditions\" must be a list"_s);
    for (const QJsonValue &condition : conditions.toArray()) {
        QString why;
        const std::optional<TaskQueryComparator> comparator
            = TaskQueryComparator::fromJson(condition, &why);
        if (!comparator)
            return fail(why);
        request.comparators.append(*comparator);
    }

    const QJsonValue mode = json.value(u"mode"_s);
    if (mode == u"or"_s)
        request.mode = Mode::any;
    else if (!mode.isUndefined() && mode != u"and"_s)
        return fail(u"\"mode\" must be \"and\" or \"or\""_s);

    const QJsonValue sorts = json.value(u"sort"_s);
    if (!sorts.isUndefined() && !sorts.isArray())
        return fail(u"\"sort\" must be a list"_s);
    for (const QJsonValue &value : sorts.toArray()) {
        const QJsonObject sort = value.toObject();
        const QJsonValue order = sort.value(u"order"_s);
        if (!value.isObject() || !sort.value(u"property"_s).isString()
            || !(order.isUndefined() || order == u"ascending"_s || order == u"descending"_s))
            return fail(u"a sort must name a property and an order, ascending or descending"_s);
        request.sorts.append({ sort.value(u"property"_s).toString(), order != u"descending"_s });
    }

    const QJsonValue limit = json.value(u"limit"_s);
    if (!limit.isUndefined() && !limit.isNull()) {
        const double number = limit.toDouble(0.5);
        if (!limit.isDouble() || number != std::floor(number) || number > 1e9 || number < -1e9)
            return fail(u"\"limit\" must be a whole number"_s);
        request.limit = int(number);
    }

    const QJsonValue offset = json.value(u"offset"_s);
    if (!offset.isUndefined() && !offset.isNull()) {
        const double number = offset.toDouble(0.5);
        if (!offset.isDouble() || number != std::floor(number) || number > 1e9 || number < 0)
            return fail(u"\"offset\" must be a whole number, 0 or more"_s);
        request.offset = int(number);
    }
    return request;
}

TaskEntityQuery::TaskEntityQuery(IntentEnvironment &environment, TaskIdentityStore &store)
    : m_environment(environment)
    , m_store(store)
{
}

TaskEntityQuery::Snapshot TaskEntityQuery::readAppState() const
{
    IntentAppState &app = m_environment.app();
    return { app.tasksByFile(), app.selectedVault() };
}

TaskEntityQuery::Loaded TaskEntityQuery::load() const
{
    Loaded loaded;
    loaded.readiness = m_environment.waitForInitialScan();
    MainThread::run([&] { loaded.snapshot = readAppState(); });
    if (!loaded.snapshot.vault)
        throw TaskIntentError::noVaultSelected();
    loaded.root = loaded.snapshot.vault->resolvedFolderURL();
    const TasksByFile &tasksByFile = loaded.snapshot.tasksByFile;
    loaded.files.reserve(size_t(tasksByFile.size()));
    for (auto it = tasksByFile.cbegin(); it != tasksByFile.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        // Every task of a note, subtasks too, was read from that note and carries its URL.
        loaded.files.push_back(
            { &it.value().first().sourceFile, &it.value(), loaded.topLevelTasks, std::nullopt });
        loaded.topLevelTasks += it.value().size();
    }
    return loaded;
}

std::optional<TaskEntity> TaskEntityQuery::entity(Loaded &loaded, const Loaded::Task &task) const
{
    return TaskEntity::fromTask(*task.task, loaded.note(task.file), loaded.root, m_store);
}

void TaskEntityQuery::requireAnyEntity(Loaded &loaded) const
{
    if (loaded.readiness != ScanReadiness::timedOut)
        return;
    for (const Loaded::Task &task : loaded.tasks()) {
        if (m_store.identity(*task.task))
            return;
    }
    throw TaskIntentError::indexNotReady();
}

QList<TaskEntity> TaskEntityQuery::loadEntities() const
{
    Loaded loaded = load();
    QList<TaskEntity> result;
    // An entity is large and not moved as bytes: growing the list as it fills copies them all.
    result.reserve(qsizetype(loaded.tasks().size()));
    for (const Loaded::Task &task : loaded.tasks()) {
        if (std::optional<TaskEntity> built = entity(loaded, task))
            result.append(std::move(*built));
    }
    if (result.isEmpty())
        requireAnyEntity(loaded);
    return result;
}

// Below this many tasks a query's pass runs on its own thread; above, the notes are shared out
// among a few helpers in runs kept in order. The pass reads each task once, mostly waiting for
// memory, which helpers wait for side by side: the walk through the notes' tasks is part of
// it, not a pass of its own before.
constexpr qsizetype tasksPerHelper = 40'000;
constexpr unsigned maximumHelpers = 4;

// The candidates of `loaded` that `keep` accepts, in the snapshot's order. `keep` is called
// from several threads at once.
template <typename F>
static QList<Candidate> candidates(Loaded &loaded, const TaskEntity::Needs &needs, const F &keep)
{
    const qsizetype files = qsizetype(loaded.files.size());
    // A condition on the list works out notes one by one, on this thread.
    const qsizetype parts = needs.list
        ? 1
        : std::clamp<qsizetype>(loaded.topLevelTasks / tasksPerHelper, 1,
            std::clamp(std::thread::hardware_concurrency(), 1u, maximumHelpers));
    // Each part starts at the first note at or past its share of the top-level tasks.
    std::vector<qsizetype> starts(size_t(parts + 1), files);
    for (qsizetype part = 0; part < parts; ++part) {
        const qsizetype share = loaded.topLevelTasks * part / parts;
        starts[size_t(part)]
            = std::partition_point(loaded.files.cbegin(), loaded.files.cend(),
                  [share](const Loaded::File &file) { return file.tasksBefore < share; })
            - loaded.files.cbegin();
    }
    std::vector<QList<Candidate>> found(static_cast<size_t>(parts));
    const auto pass = [&](qsizetype part) {
        // Only a kept task's properties are made, with the texts its conditions already made.
        TaskQuerySubject subject;
        QList<Candidate> &kept = found[size_t(part)];
        for (qsizetype file = starts[size_t(part)]; file < starts[size_t(part + 1)]; ++file) {
            const TaskEntity::Note *note = needs.list ? &loaded.note(file) : nullptr;
            loaded.forEachTaskOf(file, [&](const Loaded::Task &task) {
                subject.reset(*task.task, note);
                if (!keep(subject))
                    return;
                Candidate &candidate = kept.emplaceBack(Candidate { task, {} });
                subject.moveInto(candidate.properties, needs);
            });
        }
    };
    std::vector<std::thread> helpers;
    for (qsizetype part = 1; part < parts; ++part)
        helpers.emplace_back(pass, part);
    pass(0);
    for (std::thread &helper : helpers)
        helper.join();
    QList<Candidate> result = std::move(found.front());
    for (size_t part = 1; part < found.size(); ++part)
        result.append(std::move(found[part]));
    return result;
}

QList<TaskEntity> TaskEntityQuery::finish(
    Loaded &loaded, const QList<Candidate> &ordered, qsizetype limit, qsizetype offset) const
{
    QList<TaskEntity> result;
    result.reserve(std::min(limit, ordered.size()));
    qsizetype skipped = 0;
    bool anyIdentity = false;
    for (const Candidate &candidate : ordered) {
        if (result.size() >= limit)
            break;
        // Those before the page only need to have an id, not the rest of an entity.
        if (skipped < offset) {
            if (m_store.identity(*candidate.task.task)) {
                ++skipped;
                anyIdentity = true;
            }
            continue;
        }
        if (std::optional<TaskEntity> built = entity(loaded, candidate.task))
            result.append(std::move(*built));
    }
    if (result.isEmpty() && !anyIdentity)
        requireAnyEntity(loaded);
    return result;
}

QList<TaskEntity> TaskEntityQuery::firstInDefaultOrder(
    Loaded &loaded, const QList<Candidate> &found, qsizetype limit) const
{
    // Only the first few are answered: ordering just those is what a stable sort of all of
    // them would put first, with ties kept in the snapshot's order. A window is widened only
    // when tasks without an id left it short.
    const auto less = [&](qsizetype a, qsizetype b) {
        if (defaultOrder(found.at(a).properties, found.at(b).properties))
            return true;
        if (defaultOrder(found.at(b).properties, found.at(a).properties))
            return false;
        return a < b;
    };
    std::vector<qsizetype> order(found.size());
    std::iota(order.begin(), order.end(), 0);
    for (qsizetype window = std::max<qsizetype>(limit, 1);; window *= 4) {
        const qsizetype take = std::min(window, found.size());
        std::partial_sort(order.begin(), order.begin() + take, order.end(), less);
        QList<Candidate> first;
        first.reserve(take);
        for (qsizetype i = 0; i < take; ++i)
            first.append(found.at(order[i]));
        QList<TaskEntity> result = finish(loaded, first, limit);
        if (result.size() >= limit || take == found.size())
            return result;
    }
}

QList<TaskEntity> TaskEntityQuery::entities(const QStringList &ids) const
{
    Loaded loaded = load();
    // Where two tasks share an id, the first one counts.
    QHash<QString, const Loaded::Task *> byId;
    for (const Loaded::Task &task : loaded.tasks()) {
        if (const std::optional<QString> id = m_store.identity(*task.task);
            id && !byId.contains(*id))
            byId.insert(*id, &task);
    }
    if (byId.isEmpty())
        requireAnyEntity(loaded);
    QList<TaskEntity> result;
    for (const QString &id : ids) {
        const auto found = byId.constFind(id);
        if (found == byId.cend())
            continue;
        if (std::optional<TaskEntity> built = entity(loaded, **found))
            result.append(std::move(*built));
    }
    return result;
}

QList<TaskEntity> TaskEntityQuery::entitiesMatching(const QString &text) const
{
    const QString needle = Text::trimmed(text);
    if (needle.isEmpty())
        return {};
    const TaskQueryComparator inTitle = TaskQueryComparator::titleContains(needle);
    const TaskQueryComparator inTags = TaskQueryComparator::tagsContain(needle);
    Loaded loaded = load();
    QList<Candidate> found = candidates(
        loaded, { true, true, false, false }, [&](const TaskQuerySubject &subject) {
            return !subject.isCompleted() && (inTitle.matches(subject) || inTags.matches(subject));
        });
    return firstInDefaultOrder(loaded, found, searchLimit);
}

QList<TaskEntity> TaskEntityQuery::suggestedEntities() const
{
    const DateContext now = m_environment.clock().context();
    const QDateTime cutOff = now.startOfDay(now.today()).addSecs(86'400);
    Loaded loaded = load();
    QList<Candidate> found
        = candidates(loaded, { true, false, false, false }, [&](const TaskQuerySubject &subject) {
              const QDateTime *due = subject.dueDate();
              return !subject.isCompleted() && due && *due < cutOff;
          });
    return firstInDefaultOrder(loaded, found, suggestionLimit);
}

QList<TaskEntity> TaskEntityQuery::entities(const Request &request) const
{
    Loaded loaded = load();
    const QList<TaskQueryComparator> conditions = cheapestFirst(request.comparators);
    QList<Candidate> ordered
        = candidates(loaded, needsOf(request), [&](const TaskQuerySubject &subject) {
              return keepsSubject(conditions, request.mode, subject);
          });
    sortAll(request, ordered);
    const bool limited = request.limit && *request.limit >= 0;
    return finish(loaded, ordered, limited ? *request.limit : ordered.size(), request.offset);
}

QList<TaskEntity> TaskEntityQuery::answer(QList<TaskEntity> entities, const Request &request)
{
    QList<TaskEntity> kept;
    for (TaskEntity &entity : entities) {
        if (keeps(request, entity))
            kept.append(std::move(entity));
    }
    entities = std::move(kept);
    sortAll(request, entities);
    const qsizetype offset = std::min<qsizetype>(std::max(request.offset, 0), entities.size());
    if (request.limit && *request.limit >= 0)
        return entities.mid(offset, *request.limit);
    return entities.mid(offset);
}

bool TaskEntityQuery::defaultOrder(const TaskEntity &a, const TaskEntity &b)
{
    if (a.dueDate && b.dueDate && *a.dueDate != *b.dueDate)
        return *a.dueDate < *b.dueDate;
    if (a.dueDate.has_value() != b.dueDate.has_value())
        return a.dueDate.has_value();
    return ListQueries::compareNames(a.title, b.title);
}

const QStringList &TaskEntityQuery::sortingOptions()
{
    static const QStringList options { u"title"_s, u"dueDate"_s, u"priorityLevel"_s,
        u"completionDate"_s };
    return options;
}

const TaskEntityQuery::FindDescription &TaskEntityQuery::findIntentDescription()
{
    static const FindDescription description { u"Find tasks in your Obsidian vault."_s, u"Tasks"_s,
        { u"obsidian"_s, u"task"_s, u"todo"_s, u"markdown"_s }, u"Tasks"_s };
    return description;
}

} // namespace Quorrel
