#pragma once
// The edit pipeline: every change of a note the user makes (a transform of its text run on the
// note write queue, written back with the conflict check, re-parsed), its undo and redo, and the
// error toast that tells of failures. Lives on the main thread; the writes run on the queue.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "app/appservices.h"
#include "app/editbatch.h"
#include "app/editerror.h"
#include "app/intentdonor.h"
#include "model/priority.h"
#include "model/taskitem.h"
#include "model/taskstatus.h"

namespace Quorrel {

class BackgroundWork;
class ListNavigation;
class VaultSession;

class EditPipeline final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditPipeline)

    // Published fields: each notifies through its own signal, always on the main thread.
    Q_PROPERTY(std::optional<QString> lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged)

public:
    // A whole text of one note at one moment: the unit of the undo and redo stacks.
    struct EditSnapshot {
        QUrl url;
        // What undoing (or redoing) writes back.
        QString content;
        // What the note held right after the write that this snapshot undoes: the undo is
        // written only while the note still holds exactly this, so later changes survive.
        QString written;
        bool operator==(const EditSnapshot &) const = default;
    };

    // A change of a note's whole text: pure, given only the text. It may throw
    // TaskWriter::WriteError (or anything else, reported as a failed edit). It may run twice
    // for one edit, on different texts, and always off the main thread.
    using Transform = EditBatch::Transform;
    // What the caller of one edit learns once it ran, on the main thread: the toast's sentence
    // when it failed, none when it was written or changed nothing.
    using EditDone = std::function<void(const std::optional<QString> &error)>;

    // How many snapshots the undo and redo stacks hold together.
    static constexpr int undoLimit = 50;
    // How long an error stays in the toast.
    static constexpr std::chrono::milliseconds errorClearDelay { 4000 };
    static constexpr QStringView inboxFileName = u"Inbox.md";

    // `session` gives the selected vault and its indexer, `navigation` the tasks as published;
    // `work` counts what the pipeline queues. All three outlive the pipeline.
    EditPipeline(const AppServices &services, const VaultSession &session,
        const ListNavigation &navigation, BackgroundWork &work, QObject *parent = nullptr);

    // ---- Published fields (read on the main thread) ----
    // The error toast's text.
    const std::optional<QString> &lastError() const { return m_lastError; }
    bool canUndo() const { return m_canUndo; }
    bool canRedo() const { return m_canRedo; }

    // ---- Editing: main thread; the work runs on the note write queue ----
    // Reads the note, applies the transform and writes the result if it differs, checked
    // against the note's modification time (once more on the current text after a conflict);
    // then records the undo and asks the indexer to re-parse the note. Failures are logged and
    // shown in the toast. Edits of one note queued one right after another run on one read
    // and are written once, each still its own undo step. Returns at once.
    void performEdit(const QUrl &fileURL, Transform transform, EditDone done = {});
    // The toast's sentence for a failed edit of that note.
    static QString errorMessage(const EditError &error, const QUrl &fileURL);
    // Shows the text in the toast and (re)starts its clearing after errorClearDelay.
    void showError(const QString &text);
    // The toast's close button: clears it now.
    void dismissError();
    // Records an edit that replaced `replaced` by `written` in the note; empties redo.
    void pushUndo(const QUrl &url, const QString &replaced, const QString &written);
    // Writes back the newest snapshot, only while the note still holds what our write left
    // there; else "Couldn't undo X." and the stacks stay as they were.
    void undo();
    void redo();
    // Newest last.
    const QList<EditSnapshot> &undoStack() const { return m_undoStack; }
    const QList<EditSnapshot> &redoStack() const { return m_redoStack; }

    // ---- Edit operations and capture: main thread ----
    // Completes (a recurring task: with its next occurrence) or reopens the task.
    void toggleCompletion(const TaskItem &task);
    void setStatus(const TaskItem &task, const TaskStatus &status);
    // Appends "- [ ] " + title as the note's last line; the title is used as given.
    void appendTask(const QString &title, const QUrl &fileURL, EditDone done = {});
    // Appends to today's daily note of the selected vault, created first when missing.
    // `done` hears of a daily note that cannot be found too; with no vault it is not called.
    void quickAdd(const QString &text, EditDone done = {});
    // Appends to the vault's Inbox.md, created (never replaced) when missing.
    void addToInbox(const QString &text);
    // Moves the task at `sourceLine` of the note, with its block, before the task at
    // `targetLine`, or to the end of the note with `moveToEnd`. Undoable.
    void reorder(const QUrl &fileURL, int sourceLine, int targetLine, bool moveToEnd = false);
    // Moves the task's block to the end of another note of the selected vault: the target is
    // written first, then the source; not undoable. A failure is shown naming the task.
    void moveTask(const QString &sourceURLText, int lineIndex, const QUrl &targetURL);
    // Donates in the background; a failure is only logged.
    void donateIntent(IntentDonor::Intent intent, const QString &label);

    // The transforms the operations and the detail editor hand to performEdit. Each carries the
    // task it was made for and fails with lineNotFound when the line at its index no longer
    // holds that task. Dates and "today" are those of the moment the transform is made.
    Transform toggleCompletionTransform(const TaskItem &task) const;
    Transform setStatusTransform(const TaskItem &task, const TaskStatus &status) const;
    Transform setDueTransform(const TaskItem &task, const std::optional<QDateTime> &date) const;
    Transform setScheduledTransform(
        const TaskItem &task, const std::optional<QDateTime> &date) const;
    Transform setStartTransform(const TaskItem &task, const std::optional<QDateTime> &date) const;
    Transform setPriorityTransform(
        const TaskItem &task, const std::optional<Priority> &priority) const;
    Transform setTextTransform(const TaskItem &task, const QString &title) const;
    Transform setDescriptionTransform(const TaskItem &task, const QStringList &lines) const;
    // The dragged task's block before the target task's line, or to the end without a target.
    static Transform reorderTransform(
        const TaskItem &dragged, const std::optional<TaskItem> &target);
    // Throws lineNotFound unless the line at the task's index is still that task's line.
    static void requireTaskLine(const QString &text, const TaskItem &task);

Q_SIGNALS:
    void lastErrorChanged();
    void canUndoChanged();
    void canRedoChanged();

private:
    // Queues work that writes `notes` on the note write queue, after which no edit joins an
    // earlier batch.
    void submitNoteWrite(const QList<QUrl> &notes, std::function<void()> work);
    // A batch's outcomes back on the main thread: the toasts, the undo steps, one re-parse.
    void finishEdits(const QUrl &url, const QList<EditBatch::Outcome> &outcomes);
    void failEdit(const QUrl &url, const EditError &error);
    // The write of undo (or redo): `snapshot` was taken off its stack and its mirror pushed on
    // the other; a failure undoes both moves, the snapshot going back to `position`.
    void writeSnapshot(
        const EditSnapshot &snapshot, const EditSnapshot &mirror, bool isUndo, qsizetype position);
    void finishSnapshot(const EditSnapshot &snapshot, const EditSnapshot &mirror, bool isUndo,
        qsizetype position, bool written);
    void updateUndoFlags();
    // Asks the selected vault's indexer, if any, to read these notes again.
    void reparse(const QList<QUrl> &notes) const;

    const AppServices m_services;
    const VaultSession &m_session;
    const ListNavigation &m_navigation;
    BackgroundWork &m_work;

    std::optional<QString> m_lastError;
    // Which showError is current: a clearing started by an earlier one does nothing.
    quint64 m_errorSerial = 0;
    QList<EditSnapshot> m_undoStack;
    QList<EditSnapshot> m_redoStack;
    bool m_canUndo = false;
    bool m_canRedo = false;
    // The edits queued last, while they have not begun: the next edit of that note joins them.
    std::shared_ptr<EditBatch> m_openBatch;
    // The open batch's callers to tell, one per edit in its order (empty ones included).
    std::shared_ptr<QList<EditDone>> m_openBatchDone;
};

} // namespace Quorrel
