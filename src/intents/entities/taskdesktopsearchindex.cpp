#include "intents/entities/taskdesktopsearchindex.h"

#include <QSet>

#include "identity/notepathresolver.h"
#include "identity/taskidentitystore.h"
#include "model/taskitem.h"
#include "platform/desktopsearch/entityindex.h"

namespace Quorrel {

TaskDesktopSearchIndex::TaskDesktopSearchIndex(EntityIndex &index)
    : m_index(index)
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

QList<TaskEntity> TaskDesktopSearchIndex::desktopSearchEntities(const QList<TaskItem> &tasks,
    const TaskEntity::Note &note, const QUrl &vaultRoot, TaskIdentityStore &store)
{
    QList<TaskEntity> result;
    if (tasks.isEmpty())
        return result;
    const QUrl &file = tasks.first().sourceFile;
    // Only what a record reads: the links, notes and dates of a whole entity cost a full
    // sync more than everything else together.
    const auto add = [&](const TaskItem &task) {
        if (task.status.isFinished())
            return;
        const std::optional<QString> id = store.identity(task);
        if (!id)
            return;
        if (task.sourceFile == file) {
            result.append(TaskEntity::queryProperties(task, &note, {}));
        } else {
            const TaskEntity::Note own = TaskEntity::Note::of(task.sourceFile, vaultRoot);
            result.append(TaskEntity::queryProperties(task, &own, {}));
        }
        result.last().id = *id;
    };
    // Each task before its subtasks, in line order, as flattenTasks() gives them but without
    // copying them.
    const auto visit = [&](const auto &self, const QList<TaskItem> &level) -> void {
        for (const TaskItem &task : level) {
            add(task);
            self(self, task.subtasks);
        }
    };
    visit(visit, tasks);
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
    records.reserve(changed.size());
    QSet<QString> indexedNow;
    // One resolver for the pass: a full sync resolves the vault folder once, not per note.
    NotePathResolver resolver;
    const QStringList rootParts = NotePathResolver::rootComponents(vaultRoot);
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        QStringList ids;
        if (it.value().isEmpty()) {
            m_indexedIDsByFile.insert(it.key(), ids);
            continue;
        }
        const TaskEntity::Note note
            = TaskEntity::Note::of(it.value().first().sourceFile, resolver, rootParts);
        for (const TaskEntity &entity :
            desktopSearchEntities(it.value(), note, vaultRoot, identityStore)) {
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
