#include "intents/taskdesktopsearchindex.h"

#include <QSet>

#include "identity/taskidentitystore.h"
#include "model/taskitem.h"
#include "platform/entityindex.h"

namespace Quorrel {

TaskDesktopSearchIndex::TaskDesktopSearchIndex(EntityIndex &index)
    : m_index(index)
{
}

QList<TaskEntity> TaskDesktopSearchIndex::desktopSearchEntities(
    const QList<TaskItem> &tasks, const QUrl &vaultRoot, TaskIdentityStore &store)
{
    QList<TaskItem> flattened;
    flattenTasks(tasks, flattened);
    QList<TaskEntity> result;
    if (flattened.isEmpty())
        return result;
    // The note's list and path are worked out once, not for each of its tasks.
    const QUrl file = flattened.first().sourceFile;
    const TaskEntity::Note note = TaskEntity::Note::of(file, vaultRoot);
    for (const TaskItem &task : std::as_const(flattened)) {
        if (task.status.isFinished())
            continue;
        std::optional<TaskEntity> entity = task.sourceFile == file
            ? TaskEntity::fromTask(task, note, vaultRoot, store, true)
            : TaskEntity::fromTask(task, vaultRoot, store, true);
        if (entity)
            result.append(std::move(*entity));
    }
    return result;
}

EntityIndexRecord TaskDesktopSearchIndex::record(const TaskEntity &entity)
{
    QStringList described;
    if (entity.heading)
        described.append(*entity.heading);
    if (entity.list)
        described.append(entity.list->name);
    EntityIndexRecord result;
    result.id = entity.id;
    result.title = entity.title;
    if (!described.isEmpty())
        result.contentDescription = described.join(descriptionSeparator);
    result.dueDate = entity.dueDate;
    result.keywords = entity.tags;
    return result;
}

bool TaskDesktopSearchIndex::isAvailable() const
{
    return m_index.isAvailable();
}

void TaskDesktopSearchIndex::syncDesktopSearchIndex(const TasksByFile &changed,
    const QList<QUrl> &removed, const QUrl &vaultRoot, TaskIdentityStore &identityStore)
{
    // Where nothing reads the index, nothing is handed to it nor remembered.
    if (!m_index.isAvailable())
        return;
    QStringList idsToDelete;
    const auto forget = [&](const QUrl &file) {
        const auto entry = m_indexedIDsByFile.constFind(file);
        if (entry == m_indexedIDsByFile.cend())
            return;
        idsToDelete.append(*entry);
        m_indexedIDsByFile.erase(entry);
    };
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        forget(it.key());
    for (const QUrl &file : removed)
        forget(file);

    QList<EntityIndexRecord> records;
    QSet<QString> indexedNow;
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        QStringList ids;
        for (const TaskEntity &entity :
            desktopSearchEntities(it.value(), vaultRoot, identityStore)) {
            ids.append(entity.id);
            indexedNow.insert(entity.id);
            records.append(record(entity));
        }
        m_indexedIDsByFile.insert(it.key(), ids);
    }
    // Indexing an id replaces its record, so only the ids that are not indexed again need
    // deleting: an edit that keeps a note's tasks open costs the index one call, not two.
    idsToDelete.removeIf([&](const QString &id) { return indexedNow.contains(id); });

    const QString type = entityType.toString();
    // The failures leave the index as it was; the note's next change or the next clear
    // brings it back in step.
    if (!idsToDelete.isEmpty())
        m_index.deleteEntities(type, idsToDelete);
    if (!records.isEmpty())
        m_index.indexEntities(type, records);
}

void TaskDesktopSearchIndex::clearDesktopSearchIndex()
{
    m_indexedIDsByFile.clear();
    if (m_index.isAvailable())
        m_index.deleteAllEntities(entityType.toString());
}

} // namespace Quorrel
