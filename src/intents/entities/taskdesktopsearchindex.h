#pragma once
// Keeps the desktop-search index in step with the open tasks of the selected vault: each sync
// replaces the entries of the notes named changed or removed, remembering which ids it handed
// in for each note; a clear drops them all. Reconcile queue only, so the per-note ids need no
// lock.

#include <QHash>
#include <QStringList>
#include <QUrl>

#include "app/desktopsearchindex.h"
#include "identity/packedidsbynote.h"
#include "intents/entities/taskentity.h"
#include "platform/desktopsearch/entityindexrecord.h"

namespace Quorrel {

class EntityIndex;
struct TaskItem;

class TaskDesktopSearchIndex final : public DesktopSearchIndex {
public:
    // The type the index files the task entities under.
    static constexpr QStringView entityType = u"TaskEntity";
    static constexpr QStringView descriptionSeparator = u" — ";

    // How many records a sync hands the index at most in one call, but for one note's that
    // pass it: a whole vault's records at once cost hundreds of MB, and their texts, freed
    // among the ids kept per note, left holes the heap never gave back.
    static constexpr qsizetype defaultRecordsPerCall = 8192;

    // `index` must outlive the object.
    explicit TaskDesktopSearchIndex(
        EntityIndex &index, qsizetype recordsPerCall = defaultRecordsPerCall);
    Q_DISABLE_COPY_MOVE(TaskDesktopSearchIndex)

    // The unfinished tasks among the note's tasks and all their subtasks, each by its own
    // status, in line order, without their subtasks; those without an id are left out. Each
    // has its id and the properties queries read (TaskEntity::queryProperties), which hold
    // all that record() takes.
    static QList<TaskEntity> desktopSearchEntities(
        const QList<TaskItem> &tasks, const QUrl &vaultRoot, TaskIdentityStore &store);
    // The same for the tasks of `note`, worked out by the caller.
    static QList<TaskEntity> desktopSearchEntities(const QList<TaskItem> &tasks,
        const TaskEntity::Note &note, const QUrl &vaultRoot, TaskIdentityStore &store);
    // What the index keeps of an entity: the title, "heading — list name" (either alone when
    // the other is missing), the due date and the tags as keywords.
    static EntityIndexRecord record(const TaskEntity &entity);

    bool isAvailable() const override;
    // Deletes the ids last handed in for every named note that are not indexed again, then
    // indexes the changed notes' open tasks: one deletion at most, before any indexing, and
    // the records in calls of whole notes that stop once they reach recordsPerCall; a sync
    // that fits one makes at most one call of each, none when there is nothing to do. A task's id
    // is its line's in `lineIDs`; the store is asked only for the notes missing there and for tasks
    // from other notes. The index's failures are dropped; the per-note ids record what was asked
    // for.
    void syncDesktopSearchIndex(const TasksByFile &changed, const QList<QUrl> &removed,
        const QUrl &vaultRoot, TaskIdentityStore &identityStore,
        const TaskIdentityStore::LineIDsByFile &lineIDs) override;
    void clearDesktopSearchIndex() override;

    // The ids last handed in per note, by the note's file URL; unpacked for each call.
    QHash<QUrl, QStringList> indexedIDsByFile() const;
    // The bytes the ids kept per note take.
    qsizetype indexedIDBytes() const;

private:
    // The ids of one note's lines, when known, and the store for the rest.
    struct Identities {
        TaskIdentityStore &store;
        // The note's lines' ids; none: each task's id is asked of the store.
        const QMap<int, QString> *lineIDs = nullptr;
        const QUrl *file = nullptr;

        std::optional<QString> of(const TaskItem &task) const;
    };
    // Calls `visit(task, id)` for the unfinished tasks with an id, as desktopSearchEntities()
    // lists them.
    template <typename Visit>
    static void forEachOpenTask(
        const QList<TaskItem> &tasks, const Identities &identities, Visit &&visit);
    // "heading — list name", either alone when the other is missing (`listName` null).
    static std::optional<QString> description(
        const std::optional<QString> &heading, const QString *listName);
    // The record of an entity with this description.
    static EntityIndexRecord record(
        const TaskEntity &entity, const std::optional<QString> &description);
    // Appends the records of one note's open tasks; gives their ids, in order.
    static QStringList appendRecords(const QList<TaskItem> &tasks, TaskIdentityStore &store,
        const QMap<int, QString> *lineIDs, QList<EntityIndexRecord> &records);

    EntityIndex &m_index;
    const qsizetype m_recordsPerCall;
    PackedIdsByNote m_indexedIDsByFile;
};

} // namespace Quorrel
