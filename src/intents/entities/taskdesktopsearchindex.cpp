#include "intents/entities/taskdesktopsearchindex.h"

#include <QSet>

#include "identity/taskidentitystore.h"
#include "model/taskitem.h"
#include "platform/desktopsearch/entityindex.h"

namespace Quorrel {

TaskDesktopSearchIndex::TaskDesktopSearchIndex(EntityIndex &index, qsizetype recordsPerCall)
    : m_index(index)
    , m_recordsPerCall(std::max<qsizetype>(recordsPerCall, 1))
{
}

QList<TaskEntity> TaskDesktopSearchIndex::desktopSearchEntities(
    const QList<TaskItem> &tasks, const QUrl &vaultRoot, TaskIdentityStore &store)
{
    if (tasks.isEmpty())
        return {};
    // The note's list and path are worked out once, not for each of its tasks.
    return desktopSearchEntities(
        tasks, TaskEntity::Note::of(tasks.first().sourceFile, vaultRoot), vaultRoot, store);
}

std::optional<QString> TaskDesktopSearchIndex::Identities::of(const TaskItem &task) const
{
    if (!lineIDs || task.sourceFile != *file)
        return store.identity(task);
    const auto found = lineIDs->constFind(task.lineIndex);
    if (found == lineIDs->cend())
        return std::nullopt;
    return *found;
}

template <typename Visit>
void TaskDesktopSearchIndex::forEachOpenTask(
    const QList<TaskItem> &tasks, const Identities &identities, Visit &&visit)
{
    // Each task before its subtasks, in line order, as flattenTasks() gives them but without
    // copying them.
    const auto walk = [&](const auto &self, const QList<TaskItem> &level) -> void {
        for (const TaskItem &task : level) {
            if (!task.status.isFinished()) {
                if (const std::optional<QString> id = identities.of(task))
                    visit(task, *id);
            }
            self(self, task.subtasks);
        }
    };
    walk(walk, tasks);
}

QList<TaskEntity> TaskDesktopSearchIndex::desktopSearchEntities(const QList<TaskItem> &tasks,
    const TaskEntity::Note &note, const QUrl &vaultRoot, TaskIdentityStore &store)
{
    QList<TaskEntity> result;
    if (tasks.isEmpty())
        return result;
    const QUrl &file = tasks.first().sourceFile;
    // Only what a record reads: the links, notes and dates of a whole entity cost a full
    // sync more than everything else together.
    forEachOpenTask(tasks, { store }, [&](const TaskItem &task, const QString &id) {
        if (task.sourceFile == file) {
            result.append(TaskEntity::queryProperties(task, &note, {}));
        } else {
            const TaskEntity::Note own = TaskEntity::Note::of(task.sourceFile, vaultRoot);
            result.append(TaskEntity::queryProperties(task, &own, {}));
        }
        result.last().id = id;
    });
    return result;
}

EntityIndexRecord TaskDesktopSearchIndex::record(const TaskEntity &entity)
{
    return record(entity, description(entity.heading, entity.list ? &entity.list->name : nullptr));
}

std::optional<QString> TaskDesktopSearchIndex::description(
    const std::optional<QString> &heading, const QString *listName)
{
    if (heading && listName)
        return *heading + descriptionSeparator + *listName;
    if (heading)
        return heading;
    if (listName)
        return *listName;
    return std::nullopt;
}

EntityIndexRecord TaskDesktopSearchIndex::record(
    const TaskEntity &entity, const std::optional<QString> &description)
{
    EntityIndexRecord result;
    result.id = entity.id;
    result.title = entity.title;
    result.contentDescription = description;
    result.dueDate = entity.dueDate;
    result.keywords = entity.tags;
    return result;
}

QStringList TaskDesktopSearchIndex::appendRecords(const QList<TaskItem> &tasks,
    TaskIdentityStore &store, const QMap<int, QString> *lineIDs, QList<EntityIndexRecord> &records)
{
    if (tasks.isEmpty())
        return {};
    // A record names the note's list by its file name alone, so nothing here asks the disk
    // where the note lies: the resolving cost a full sync more than the records.
    const QUrl &file = tasks.first().sourceFile;
    const QString listName = ListEntity::fromFile(file, std::nullopt).name;
    // One entity for the pass, refilled for each task.
    TaskEntity entity;
    const qsizetype first = records.size();
    // The last heading met and its description.
    std::optional<std::pair<std::optional<QString>, std::optional<QString>>> section;
    constexpr TaskEntity::Needs needs { .title = true, .tags = true, .list = false };
    forEachOpenTask(tasks, { store, lineIDs, &file }, [&](const TaskItem &task, const QString &id) {
        TaskEntity::setQueryProperties(entity, task, nullptr, needs);
        entity.id = id;
        if (task.sourceFile != file) {
            const QString own = ListEntity::fromFile(task.sourceFile, std::nullopt).name;
            records.append(record(entity, description(entity.heading, &own)));
            return;
        }
        // The tasks under one heading share one description text.
        if (!section || section->first != entity.heading)
            section = std::pair(entity.heading, description(entity.heading, &listName));
        records.append(record(entity, section->second));
    });
    QStringList ids;
    ids.reserve(records.size() - first);
    for (qsizetype i = first; i < records.size(); ++i)
        ids.append(records.at(i).id);
    return ids;
}

bool TaskDesktopSearchIndex::isAvailable() const
{
    return m_index.isAvailable();
}

void TaskDesktopSearchIndex::syncDesktopSearchIndex(const TasksByFile &changed,
    const QList<QUrl> &removed, const QUrl & /*vaultRoot*/, TaskIdentityStore &identityStore,
    const TaskIdentityStore::LineIDsByFile &lineIDs)
{
    // Where nothing reads the index, nothing is handed to it nor remembered.
    if (!m_index.isAvailable())
        return;
    QStringList idsToDelete;
    const auto forget = [&](const QUrl &file) {
        if (const std::optional<QStringList> ids = m_indexedIDsByFile.take(file))
            idsToDelete.append(*ids);
    };
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        forget(it.key());
    for (const QUrl &file : removed)
        forget(file);
    // A sync of the whole vault makes room for every note at once: grown note by note, the
    // hash's outgrown storage was left among the records' freed texts.
    if (changed.size() > m_indexedIDsByFile.size())
        m_indexedIDsByFile.reserve(m_indexedIDsByFile.size() + changed.size());

    const QString type = entityType.toString();
    QList<EntityIndexRecord> records;
    records.reserve(std::min(changed.size(), m_recordsPerCall));
    // The failures leave the index as it was; the note's next change or the next clear
    // brings it back in step.
    const auto hand = [&] {
        if (!idsToDelete.isEmpty()) {
            QSet<QString> indexedNow;
            indexedNow.reserve(records.size());
            for (const EntityIndexRecord &indexed : std::as_const(records))
                indexedNow.insert(indexed.id);
            // Indexing an id replaces its record, so only the ids that are not indexed again
            // need deleting: an edit that keeps a note's tasks open costs the index one call,
            // not two. The deletions all go first: an id a later call indexes again comes
            // back with it, while one deleted after its new record was indexed would be lost.
            idsToDelete.removeIf([&](const QString &id) { return indexedNow.contains(id); });
            if (!idsToDelete.isEmpty())
                m_index.deleteEntities(type, idsToDelete);
            idsToDelete = QStringList();
        }
        if (!records.isEmpty())
            m_index.indexEntities(type, records);
        // The batch's texts are freed before the next batch makes its own, which then take
        // their room.
        records.clear();
    };
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        // The ids were given against the note the tasks were read from.
        const bool fromNote = !it.value().isEmpty() && it.value().first().sourceFile == it.key();
        const std::optional<QMap<int, QString>> known
            = fromNote ? lineIDs.find(it.key()) : std::nullopt;
        m_indexedIDsByFile.insert(
            it.key(), appendRecords(it.value(), identityStore, known ? &*known : nullptr, records));
        if (records.size() >= m_recordsPerCall)
            hand();
    }
    hand();
}

QHash<QUrl, QStringList> TaskDesktopSearchIndex::indexedIDsByFile() const
{
    return m_indexedIDsByFile.toHash();
}

qsizetype TaskDesktopSearchIndex::indexedIDBytes() const
{
    return m_indexedIDsByFile.blockBytes();
}

void TaskDesktopSearchIndex::clearDesktopSearchIndex()
{
    m_indexedIDsByFile.clear();
    if (m_index.isAvailable())
        m_index.deleteAllEntities(entityType.toString());
}

} // namespace Quorrel
