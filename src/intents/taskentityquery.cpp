/*
 * Answers task lookups by id, by text, by suggestion and by structured request. They build on
 * loadEntities, which waits for the first scan, copies the app state on the main thread and turns
 * that copy's tasks and subtasks into entities. The results are then filtered, sorted and cut to a
 * limit, in that order. A structured request is checked by Request::fromJson before answer applies
 * it. Loading throws when no vault is selected, or when the scan timed out and there is nothing to
 * show.
 */
#include "intents/taskentityquery.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include <QHash>
#include <QJsonArray>

#include "app/appstate.h"
#include "identity/taskidentitystore.h"
#include "intents/intentappstate.h"
#include "intents/intentenvironment.h"
#include "intents/taskintenterror.h"
#include "model/taskitem.h"
#include "model/text.h"
#include "platform/mainthread.h"
#include "vault/pathcontainment.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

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
        // Moves surrogates up to F800…FFFF and the units from E000 on down to D800…F7FF, which
        // swaps the two ranges. For example, D83D becomes F83D and FF01 becomes F701, so the emoji
        // now sorts after the full-width mark.
        const auto fix = [](char16_t c) -> char16_t {
            if (c >= 0xD800 && c < 0xE000)
                return c + 0x2000;
            if (c >= 0xE000)
                return c - 0x800;
            return c;
        };
        // If just one unit is at or above D800, the plain comparison is already right, because the
        // other lies below both ranges.
        if (x >= 0xD800 && y >= 0xD800) {
            x = fix(x);
            y = fix(y);
        }
        return x < y ? -1 : 1;
    }
    // One text is the start of the other here, or they are equal; the shorter one goes first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The date must hold a value; applySort checks that before calling. Milliseconds since the epoch
// compare as points in time, whatever zone each date carries.
qint64 instant(const std::optional<QDateTime> &date)
{
    return date->toMSecsSinceEpoch();
}

// Every task of a note, each before its subtasks, in line order.
template <typename F> void forEachTask(const QList<TaskItem> &tasks, const F &visit)
{
    for (const TaskItem &task : tasks) {
        visit(task);
        forEachTask(task.subtasks, visit);
    }
}

} // namespace

// Stops at the first problem and describes it in *problem, if given. A missing key is accepted and
// leaves that part of the request as it started.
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
    // A missing list reads as an empty array below, so the loop adds nothing. An explicit null is
    // refused, unlike for "limit".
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
        // A missing order means ascending. The property name is not checked here; applySort leaves
        // the list alone for a name it does not know.
        request.sorts.append({ sort.value(u"property"_s).toString(), order != u"descending"_s });
    }

    const QJsonValue limit = json.value(u"limit"_s);
    if (!limit.isUndefined() && !limit.isNull()) {
        // 3 equals its floor and passes, 2.5 does not. The bounds come before the conversion
        // because a double outside the range of int must not be cast to it. A negative number is
        // accepted, and answer then applies no limit.
        const double number = limit.toDouble(0.5);
        if (!limit.isDouble() || number != std::floor(number) || number > 1e9 || number < -1e9)
            return fail(u"\"limit\" must be a whole number"_s);
        request.limit = int(number);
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

QUrl TaskEntityQuery::vaultRoot(const Vault &vault)
{
    const QString folder = vault.folderPath();
    return QUrl::fromLocalFile(PathContainment::resolvedPath(folder).value_or(folder));
}

QList<TaskEntity> TaskEntityQuery::loadEntities() const
{
    const ScanReadiness readiness = m_environment.waitForInitialScan();
    Snapshot snapshot;
    // Taken after the wait, so that it includes what the scan found. Tasks and vault are read in
    // one visit to the main thread, and the conversion works on the copy afterwards.
    MainThread::run([&] { snapshot = readAppState(); });
    if (!snapshot.vault)
        throw TaskIntentError::noVaultSelected();
    const QUrl root = vaultRoot(*snapshot.vault);

    QList<TaskEntity> result;
    for (auto it = snapshot.tasksByFile.cbegin(); it != snapshot.tasksByFile.cend(); ++it) {
        // A subtask becomes an entity of its own here, besides being listed in its parent's
        // subtasks, so it can be found directly.
        forEachTask(it.value(), [&](const TaskItem &task) {
            if (std::optional<TaskEntity> entity = TaskEntity::fromTask(task, root, m_store))
                result.append(std::move(*entity));
        });
    }
    // An empty list after a finished scan is a real answer; after a timeout it may just mean the
    // tasks are not read yet. Tasks found despite a timeout are still returned.
    if (result.isEmpty() && readiness == ScanReadiness::timedOut)
        throw TaskIntentError::indexNotReady();
    return result;
}

// The result follows the order of ids: unknown ids are skipped and a repeated id gives its entity
// again. If several entities share an id, the first one wins.
QList<TaskEntity> TaskEntityQuery::entities(const QStringList &ids) const
{
    const QList<TaskEntity> all = loadEntities();
    QHash<QString, qsizetype> byId;
    for (qsizetype i = 0; i < all.size(); ++i)
        if (!byId.contains(all.at(i).id))
            byId.insert(all.at(i).id, i);
    QList<TaskEntity> result;
    for (const QString &id : ids) {
        const auto found = byId.constFind(id);
        if (found != byId.cend())
            result.append(all.at(*found));
    }
    return result;
}

QList<TaskEntity> TaskEntityQuery::entitiesMatching(const QString &text) const
{
    const QString needle = Text::trimmed(text);
    // Blank text returns before loading, so it neither waits for the scan nor throws.
    if (needle.isEmpty())
        return {};
    const TaskQueryComparator inTitle = TaskQueryComparator::titleContains(needle);
    const TaskQueryComparator inTags = TaskQueryComparator::tagsContain(needle);
    QList<TaskEntity> result;
    for (TaskEntity &entity : loadEntities()) {
        if (!entity.isCompleted && (inTitle.matches(entity) || inTags.matches(entity)))
            result.append(std::move(entity));
    }
    std::stable_sort(result.begin(), result.end(), &TaskEntityQuery::defaultOrder);
    return result.mid(0, searchLimit);
}

QList<TaskEntity> TaskEntityQuery::suggestedEntities() const
{
    const DateContext now = m_environment.clock().context();
    // There is no lower bound, so overdue tasks are suggested too. If today is 11 May, tasks due
    // on 3 May and on 11 May at 09:00 both pass.
    const QDateTime cutOff = now.startOfDay(now.today()).addSecs(86'400);
    QList<TaskEntity> result;
    for (TaskEntity &entity : loadEntities()) {
        if (!entity.isCompleted && entity.dueDate && *entity.dueDate < cutOff)
            result.append(std::move(entity));
    }
    std::stable_sort(result.begin(), result.end(), &TaskEntityQuery::defaultOrder);
    return result.mid(0, suggestionLimit);
}

QList<TaskEntity> TaskEntityQuery::entities(const Request &request) const
{
    return answer(loadEntities(), request);
}

QList<TaskEntity> TaskEntityQuery::answer(QList<TaskEntity> entities, const Request &request)
{
    // Without conditions the filter is skipped, so every entity is kept in either mode.
    if (!request.comparators.isEmpty()) {
        QList<TaskEntity> kept;
        for (TaskEntity &entity : entities) {
            const bool keep = request.mode == Mode::all
                ? TaskQueryComparator::allMatch(request.comparators, entity)
                : TaskQueryComparator::anyMatch(request.comparators, entity);
            if (keep)
                kept.append(std::move(entity));
        }
        entities = std::move(kept);
    }
    // The sorts run from last to first, and since applySort is stable the first one decides. For
    // dueDate then title, the list is sorted by title, then by date, and tasks with equal dates
    // stay in title order.
    for (auto sort = request.sorts.crbegin(); sort != request.sorts.crend(); ++sort)
        applySort(*sort, entities);
    if (request.limit && *request.limit >= 0)
        entities = entities.mid(0, *request.limit);
    return entities;
}

// Earlier dates come first and dated tasks precede undated ones. Names decide between equal dates
// or when neither task has one.
bool TaskEntityQuery::defaultOrder(const TaskEntity &a, const TaskEntity &b)
{
    if (a.dueDate && b.dueDate && *a.dueDate != *b.dueDate)
        return *a.dueDate < *b.dueDate;
    if (a.dueDate.has_value() != b.dueDate.has_value())
        return a.dueDate.has_value();
    return AppState::compareNames(a.title, b.title);
}

// Sorts a list of indexes over precomputed keys, then moves the entities into that order. Entities
// with equal keys keep their earlier order, which answer relies on to combine several sorts.
void TaskEntityQuery::applySort(const Sort &sort, QList<TaskEntity> &entities)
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
    std::vector<Value> values(entities.size());
    for (qsizetype i = 0; i < entities.size(); ++i) {
        const TaskEntity &entity = entities.at(i);
        Value &value = values[i];
        switch (key) {
        case Key::title:
            // Normalised so that a composed "é" and an "e" with a combining accent compare as
            // equal. A title counts as present even when empty.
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
    std::vector<qsizetype> order(entities.size());
    std::iota(order.begin(), order.end(), 0);
    const bool ascending = sort.ascending;
    std::stable_sort(order.begin(), order.end(), [&](qsizetype left, qsizetype right) {
        const Value &a = values[left];
        const Value &b = values[right];
        // These checks come before the direction is applied, so entities without a value go last
        // whether ascending or descending. Two without a value count as equal.
        if (!a.present)
            return false;
        if (!b.present)
            return true;
        const int compared = key == Key::title ? compareCodePoints(a.text, b.text)
                                               : (a.number < b.number ? -1 : a.number > b.number);
        // Descending swaps the comparison instead of negating it: negation would make equal keys
        // precede each other, which std::stable_sort does not allow.
        return ascending ? compared < 0 : compared > 0;
    });
    QList<TaskEntity> sorted;
    sorted.reserve(entities.size());
    // Each index occurs once in order, so no entity is moved from twice.
    for (const qsizetype index : order)
        sorted.append(std::move(entities[index]));
    entities = std::move(sorted);
}

// These are the names applySort recognises; a new option needs a branch there as well, or sorting
// by it does nothing.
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
