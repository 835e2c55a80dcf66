#pragma once
// One task line of the selected vault as scripts see it: identified by the identity store's
// id, every other property rebuilt from the parsed task whenever an entity is made. Nothing
// of it is written back. Plain value; built on any thread.

#include <optional>

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "intents/entities/displayrepresentation.h"
#include "intents/entities/listentity.h"
#include "intents/entities/taskpriorityappenum.h"

namespace Quorrel {

class NotePathResolver;
class TaskIdentityStore;
struct TaskItem;

struct TaskEntity {
    static constexpr QStringView typeDisplayName = u"Task";
    static constexpr QStringView numericFormat = u"%lld tasks";

    QString id;
    QString title;
    std::optional<QString> note;
    QList<TaskEntity> subtasks;
    // With their "#", each once.
    QStringList tags;
    QList<QUrl> urls;
    std::optional<QDateTime> dueDate;
    // The task format keeps no creation date: always none.
    std::optional<QDateTime> creationDate;
    std::optional<QDateTime> completionDate;
    bool isCompleted = false;
    bool isFlagged = false;
    std::optional<ListEntity> list;
    std::optional<QString> heading;
    std::optional<QString> recurrenceText;
    std::optional<TaskPriorityAppEnum> priorityLevel;
    QString statusLabel;
    std::optional<QDateTime> scheduledDate;
    std::optional<QDateTime> startDate;
    QString filePath;

    // What every task of one note shares: its list and its path in the vault.
    struct Note {
        ListEntity list;
        QString filePath;

        // `vaultRoot` has its symlinks resolved.
        static Note of(const QUrl &file, const QUrl &vaultRoot);
        // The same through `resolver` below `rootParts` (the vault folder's
        // NotePathResolver::rootComponents): for the notes of one pass, which then resolve
        // the vault folder once and each folder on the way once, not every note all of it.
        static Note of(const QUrl &file, NotePathResolver &resolver, const QStringList &rootParts);
    };

    // None when the store has no id for the task. `vaultRoot` has its symlinks resolved.
    // Subtasks are converted without their own subtasks.
    static std::optional<TaskEntity> fromTask(const TaskItem &task, const QUrl &vaultRoot,
        TaskIdentityStore &store, bool omitSubtasks = false);
    // The same for a task of `note`.
    static std::optional<TaskEntity> fromTask(const TaskItem &task, const Note &note,
        const QUrl &vaultRoot, TaskIdentityStore &store, bool omitSubtasks = false);
    // The properties that cost more than a copy to make, for a query that needs only some.
    struct Needs {
        bool title = true;
        bool tags = true;
        // Also the file path; needs the note.
        bool list = true;
        bool heading = true;
    };
    // The properties queries compare and sort by (title, tags, due and completion dates,
    // completed, flagged, list and file path, heading, priority, status), without asking
    // the store; the title, the tags, the heading and the list and file path only as `needs`
    // asks. The title, tags and heading are in NFC, as conditions compare them.
    static TaskEntity queryProperties(const TaskItem &task, const Note *note, const Needs &needs);
    // The same into `entity`, every one of those properties set or cleared: a query reuses
    // one entity for the tasks it looks at.
    static void setQueryProperties(
        TaskEntity &entity, const TaskItem &task, const Note *note, const Needs &needs);
    // Those of the properties above that cost no more than a copy (the dates, the flags, the
    // priority, the status, and the list and file path of `note` when there is one).
    static void setPlainQueryProperties(TaskEntity &entity, const TaskItem &task, const Note *note);
    // The query properties one by one, as setQueryProperties sets them.
    static QString queryTitle(const TaskItem &task);
    static QStringList queryTags(const TaskItem &task);
    static std::optional<QString> queryHeading(const TaskItem &task);
    static std::optional<TaskPriorityAppEnum> queryPriority(const TaskItem &task);
    static QString statusLabelOf(const TaskItem &task);

    // The title: the text without tags ("#" after a space or at the start), white space
    // runs made one space, spaces and tabs trimmed.
    static QString titleWithoutTags(const QString &text);
    // Each exact text once, in order.
    static QStringList uniqueTags(const QStringList &tags);
    // The links in a line: what the link detector finds, then Markdown link targets, each
    // absolute text once.
    static QList<QUrl> extractURLs(const QString &text);
    // The links a reader would click in plain text: "scheme://…" URLs, "mailto:" addresses
    // and "www." hosts (read as http), ending before white space, "<", ">" or a quote, with
    // trailing punctuation (. , ; : ! ? ) ] }) that closes the sentence rather than the link
    // left out.
    static QList<QUrl> detectLinks(const QString &text);

    DisplayRepresentation displayRepresentation() const;
};

} // namespace Quorrel

Q_DECLARE_METATYPE(Quorrel::TaskEntity)
