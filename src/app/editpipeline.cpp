// The edit pipeline: edits run on the note write queue, their undo and redo, the error toast,
// and the operations and transforms the views hand to it.
#include "app/editpipeline.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include "app/backgroundwork.h"
#include "app/listnavigation.h"
#include "app/listqueries.h"
#include "app/moverollback.h"
#include "app/ownnotetexts.h"
#include "app/publishedfield.h"
#include "app/tasklinelocator.h"
#include "app/vaultsession.h"
#include "identity/taskidentitystore.h"
#include "model/fileurl.h"
#include "model/taskline.h"
#include "platform/files/atomicwriter.h"
#include "platform/threads/mainthread.h"
#include "platform/threads/serialqueue.h"
#include "platform/threads/workqueues.h"
#include "vault/indexing/vaultindexer.h"
#include "vault/obsidian/dailynoteresolver.h"
#include "vault/writing/notewritequeue.h"
#include "vault/writing/safefilewriter.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// The line at `index` (without its LF), or none past the last line.
std::optional<QStringView> lineAt(const QString &text, int index)
{
    if (index < 0)
        return std::nullopt;
    qsizetype start = 0;
    // For "x\ny" index 1 starts at 2 and runs to the end of the text; index 2 finds no second LF
    // and gives none.
    for (int line = 0; line < index; ++line) {
        const qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            return std::nullopt;
        start = end + 1;
    }
    const qsizetype end = text.indexOf(u'\n', start);
    return QStringView(text).mid(start, end < 0 ? -1 : end - start);
}

// True when `line` is still the task's line with only its recurrence taken out (in Obsidian,
// say, after the view read the task): completing it is then a plain toggle of that task.
bool isTaskWithoutItsRecurrence(const QString &line, const TaskItem &task, const DateContext &date)
{
    if (!task.recurrence)
        return false;
    std::optional<TaskLine> now = TaskLine::parse(line, date);
    std::optional<TaskLine> before = TaskLine::parse(u"- [ ] "_s + task.rawText, date);
    if (!now || !before || now->recurrence || now->leading.size() != task.indentLevel)
        return false;
    before->leading = now->leading;
    before->marker = now->marker;
    before->status = task.status;
    // After this both sides are without a rule, so a line on which just the rule was deleted
    // compares equal, and one whose title was edited as well does not.
    before->setRecurrence(std::nullopt);
    // Taking the rule out by hand may leave a space more or less around the title.
    before->text = before->text.trimmed();
    now->text = now->text.trimmed();
    return *before == *now;
}

Log editingLog()
{
    return Log(u"AppState.Editing");
}

} // namespace

EditPipeline::EditPipeline(const AppServices &services, const VaultSession &session,
    const ListNavigation &navigation, BackgroundWork &work, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_session(session)
    , m_navigation(navigation)
    , m_work(work)
{
}

void EditPipeline::reparse(const QList<QUrl> &notes) const
{
    if (VaultIndexer *indexer = m_session.indexer())
        indexer->reparse(notes);
}

QString EditPipeline::errorMessage(const EditError &error, const QUrl &fileURL)
{
    return error.message(fileURL.fileName());
}

// Queues the edit and returns without waiting for it; its result comes back on the main thread
// through finishEdits, and `done` is told after that. Three edits of one note in a row can make
// one batch with one read and one write, yet they give three outcomes. Main thread only, since the
// open batch is kept without a lock.
void EditPipeline::performEdit(const QUrl &fileURL, Transform transform, EditDone done)
{
    // An edit of the note whose edits were queued last, not begun yet, joins them: a burst of
    // edits of one note then waits for the note to settle once, not once per edit.
    if (m_openBatch && m_openBatch->url() == fileURL && m_openBatch->add(transform)) {
        // Appended only once add() has accepted the edit, so the callbacks stay in step with the
        // transforms and outcome i belongs to callback i. add() gets a copy above, because after a
        // refusal the transform is still needed for a new batch.
        m_openBatchDone->append(std::move(done));
        return;
    }
    auto batch = std::make_shared<EditBatch>(*m_services.noteWriter, *m_services.ownTexts, fileURL);
    // Cannot be refused: the batch has not been handed to the queue yet.
    batch->add(std::move(transform));
    // Filled here on the main thread while the batch is open, read there once it ran.
    auto dones = std::make_shared<QList<EditDone>>(QList<EditDone> { std::move(done) });
    // The work holds this object weakly: it reports to the main thread, where the pointer is
    // checked, and touches nothing else of it.
    submitNoteWrite({ fileURL }, [self = QPointer<EditPipeline>(this), batch, dones] {
        const QList<EditBatch::Outcome> outcomes = batch->run();
        MainThread::post([self, url = batch->url(), outcomes, dones] {
            if (!self)
                return;
            // Undo steps, toasts and the reparse request come first, so a callback already sees
            // the state the edits left.
            self->finishEdits(url, outcomes);
            for (qsizetype i = 0; i < outcomes.size() && i < dones->size(); ++i) {
                const std::optional<EditError> &error = outcomes.at(i).error;
                // A caller that passed no callback left an empty entry in the list to keep the
                // positions; it is skipped here.
                if (const EditDone &tell = dones->at(i))
                    tell(error ? std::optional(errorMessage(*error, url)) : std::nullopt);
            }
        });
    });
    // Opened only after submitNoteWrite, which resets m_openBatch; the other way round no edit
    // could join. The queue may have begun the batch by now, and then add() refuses the next edit
    // and a new batch is made.
    m_openBatch = std::move(batch);
    m_openBatchDone = std::move(dones);
}

void EditPipeline::submitNoteWrite(const QList<QUrl> &notes, std::function<void()> work)
{
    // Whatever comes next runs after this: no later edit may join an earlier batch.
    m_openBatch.reset();
    // Counted up before the work is handed over: it may finish on its own thread before submit()
    // returns, and the count would then drop below zero.
    m_work.pending()->fetch_add(1);
    QStringList paths;
    for (const QUrl &note : notes)
        paths.append(note.toLocalFile());
    // The count goes down only after `work` returned, so whatever it posted to the main thread is
    // already posted when a waiter sees zero. `work` must not throw, as the count would then stay
    // up. The counter is held by shared pointer in case its owner goes first.
    m_services.noteWrites->submit(paths, [work = std::move(work), pending = m_work.pending()] {
        work();
        pending->fetch_sub(1);
    });
}

void EditPipeline::finishEdits(const QUrl &url, const QList<EditBatch::Outcome> &outcomes)
{
    m_work.noteActivity();
    bool written = false;
    // Each edit that changed the text gets its own undo step, in the order made. A failed one in
    // between leaves no gap, since the next edit started from the text before it.
    for (const EditBatch::Outcome &outcome : outcomes) {
        if (outcome.error) {
            failEdit(url, *outcome.error);
        } else if (outcome.changed()) {
            pushUndo(url, outcome.replaced, outcome.written);
            written = true;
        }
    }
    // One reparse serves the whole batch, and none is asked for when no edit changed the text.
    if (written)
        reparse({ url });
}

void EditPipeline::failEdit(const QUrl &url, const EditError &error)
{
    m_work.noteActivity();
    editingLog().error(u"Edit failed for %1: %2", url.toLocalFile(), error.description());
    showError(errorMessage(error, url));
}

void EditPipeline::showError(const QString &text)
{
    assignPublished(this, m_lastError, std::optional(text), &EditPipeline::lastErrorChanged);
    // Each toast has its own number, and a delayed clear acts only while its number is the latest.
    // If error 2 comes before the clear of error 1 is due, that clear finds 2 instead of 1 and
    // leaves the new text up for its full time.
    const quint64 serial = ++m_errorSerial;
    const auto clear = [this, serial] {
        if (serial == m_errorSerial)
            assignPublished(
                this, m_lastError, std::optional<QString>(), &EditPipeline::lastErrorChanged);
    };
    if (m_services.startDelayed) {
        // The scheduler may outlive this object: the work holds it weakly.
        m_services.startDelayed(errorClearDelay, [self = QPointer<EditPipeline>(this), clear] {
            if (self)
                clear();
        });
    } else {
        // With `this` as the context object Qt drops the call when the pipeline is destroyed, so
        // this branch needs no weak pointer.
        QTimer::singleShot(errorClearDelay, this, clear);
    }
}

void EditPipeline::dismissError()
{
    ++m_errorSerial;
    assignPublished(this, m_lastError, std::optional<QString>(), &EditPipeline::lastErrorChanged);
}

void EditPipeline::updateUndoFlags()
{
    // Both flags are derived from the stacks, so this has to follow each change of either one.
    assignPublished(this, m_canUndo, !m_undoStack.isEmpty(), &EditPipeline::canUndoChanged);
    assignPublished(this, m_canRedo, !m_redoStack.isEmpty(), &EditPipeline::canRedoChanged);
}

void EditPipeline::pushUndo(const QUrl &url, const QString &replaced, const QString &written)
{
    m_undoStack.append({ url, replaced, written });
    // Each step holds the note's whole text twice, before and after the edit, so their number is
    // bounded and the oldest goes first.
    if (m_undoStack.size() > undoLimit)
        m_undoStack.removeFirst();
    // A new edit ends the redo history: its steps expect a text the note may no longer have.
    m_redoStack.clear();
    updateUndoFlags();
}

void EditPipeline::undo()
{
    if (m_undoStack.isEmpty())
        return;
    const qsizetype position = m_undoStack.size() - 1;
    const EditSnapshot taken = m_undoStack.takeLast();
    // The same step turned round. If an edit turned A into B, undoing it puts A back where B is
    // found, and the mirror puts B back where A is found.
    const EditSnapshot mirror { taken.url, taken.written, taken.content };
    // The stacks change at once, without waiting for the write, so a second undo straight after
    // takes the next older step. finishSnapshot turns this back if the write fails.
    m_redoStack.append(mirror);
    updateUndoFlags();
    writeSnapshot(taken, mirror, true, position);
}

void EditPipeline::redo()
{
    if (m_redoStack.isEmpty())
        return;
    const qsizetype position = m_redoStack.size() - 1;
    const EditSnapshot taken = m_redoStack.takeLast();
    const EditSnapshot mirror { taken.url, taken.written, taken.content };
    // Appended directly and not through pushUndo, which would clear the redo steps still left.
    m_undoStack.append(mirror);
    updateUndoFlags();
    writeSnapshot(taken, mirror, false, position);
}

void EditPipeline::writeSnapshot(
    const EditSnapshot &snapshot, const EditSnapshot &mirror, bool isUndo, qsizetype position)
{
    // Sharing the queue with the edits makes an undo run after the ones queued before it, and it
    // closes the open batch, so an edit made afterwards cannot slip in ahead.
    submitNoteWrite({ snapshot.url },
        [self = QPointer<EditPipeline>(this), &files = *m_services.noteWriter,
            &ownTexts = *m_services.ownTexts, snapshot, mirror, isUndo, position] {
            const QString path = snapshot.url.toLocalFile();
            const std::optional<SafeFileWriter::StableText> read = files.readStable(path);
            ownTexts.remember(path, snapshot.content);
            // Only over exactly what our write left: anything written since stays.
            const bool written = read && read->text == snapshot.written
                && files.write(snapshot.content, path, read->mtime);
            MainThread::post([self, snapshot, mirror, isUndo, position, written] {
                if (self)
                    self->finishSnapshot(snapshot, mirror, isUndo, position, written);
            });
        });
}

void EditPipeline::finishSnapshot(const EditSnapshot &snapshot, const EditSnapshot &mirror,
    bool isUndo, qsizetype position, bool written)
{
    m_work.noteActivity();
    if (written) {
        reparse({ snapshot.url });
        return;
    }
    QList<EditSnapshot> &from = isUndo ? m_undoStack : m_redoStack;
    QList<EditSnapshot> &other = isUndo ? m_redoStack : m_undoStack;
    // Searched from the top, where the mirror was put; equal steps further down are left alone. It
    // may be gone already, because an edit finished in between clears the redo stack.
    const qsizetype added = other.lastIndexOf(mirror);
    if (added >= 0)
        other.remove(added);
    // Back where it was taken from: undos taken one after another finish in that order, so
    // appending would put an older step above a newer one.
    from.insert(std::min(position, from.size()), snapshot);
    updateUndoFlags();
    showError(u"Couldn't undo "_s + snapshot.url.fileName() + u"."_s);
}

// No search is made here: a task that is not on its recorded line makes this throw lineNotFound.
// In a transform that becomes the edit's own error, through EditBatch; moveTask catches it itself.
void EditPipeline::requireTaskLine(const QString &text, const TaskItem &task)
{
    const std::optional<QStringView> found = lineAt(text, task.lineIndex);
    if (!found || !TaskLineLocator::holds(*found, task))
        throw TaskWriter::WriteError(TaskWriter::WriteError::lineNotFound, task.lineIndex);
}

// ---- Transforms ----

EditPipeline::Transform EditPipeline::toggleCompletionTransform(const TaskItem &task) const
{
    // The date context is the clock's at the time of the call, so an edit still queued at midnight
    // keeps the day on which it was made.
    return [task, date = m_services.clock->context(), &ownTexts = *m_services.ownTexts](
               const QString &text) {
        // The line as it is now decides, not the task as the view last saw it.
        const std::optional<QStringView> found = lineAt(text, task.lineIndex);
        // `found` is tested first, as the note may now be shorter than task.lineIndex. A line that
        // lost just its rule is taken where it stands; otherwise the locator gives the index.
        const int at = found && isTaskWithoutItsRecurrence(found->toString(), task, date)
            ? task.lineIndex
            : TaskLineLocator::locate(text, task, ownTexts);
        const std::optional<TaskLine> parsed = TaskLine::parse(lineAt(text, at)->toString(), date);
        // A task the view showed as open and recurring, but which was ticked off in the file
        // since, goes to toggleDone and not to completeRecurring.
        if (parsed && !parsed->status.isFinished() && parsed->recurrence)
            return TaskWriter::completeRecurring(text, at, date);
        return TaskWriter::toggleDone(text, at, date);
    };
}

EditPipeline::Transform EditPipeline::setStatusTransform(
    const TaskItem &task, const TaskStatus &status) const
{
    return [task, status, date = m_services.clock->context(), &ownTexts = *m_services.ownTexts](
               const QString &text) {
        // The locator works on the text being edited, which in a batch is what the edits before
        // this one left, so an earlier edit that moved lines is taken into account.
        const int at = TaskLineLocator::locate(text, task, ownTexts);
        return TaskWriter::setStatus(text, at, status, date);
    };
}

EditPipeline::Transform EditPipeline::setDueTransform(
    const TaskItem &task, const std::optional<QDateTime> &due) const
{
    return [task, due, date = m_services.clock->context(), &ownTexts = *m_services.ownTexts](
               const QString &text) {
        const int at = TaskLineLocator::locate(text, task, ownTexts);
        // The callback changes the parsed line in place; `due` may be none and is passed on as it
        // is.
        return TaskWriter::update(
            text, at, [due](TaskLine &line) { line.setDue(due); }, date);
    };
}

EditPipeline::Transform EditPipeline::setScheduledTransform(
    const TaskItem &task, const std::optional<QDateTime> &scheduled) const
{
    return [task, scheduled, date = m_services.clock->context(), &ownTexts = *m_services.ownTexts](
               const QString &text) {
        const int at = TaskLineLocator::locate(text, task, ownTexts);
        return TaskWriter::update(
            text, at, [scheduled](TaskLine &line) { line.setScheduled(scheduled); }, date);
    };
}

EditPipeline::Transform EditPipeline::setStartTransform(
    const TaskItem &task, const std::optional<QDateTime> &start) const
{
    return [task, start, date = m_services.clock->context(), &ownTexts = *m_services.ownTexts](
               const QString &text) {
        const int at = TaskLineLocator::locate(text, task, ownTexts);
        return TaskWriter::update(
            text, at, [start](TaskLine &line) { line.setStart(start); }, date);
    };
}

EditPipeline::Transform EditPipeline::setPriorityTransform(
    const TaskItem &task, const std::optional<Priority> &priority) const
{
    return [task, priority, date = m_services.clock->context(), &ownTexts = *m_services.ownTexts](
               const QString &text) {
        const int at = TaskLineLocator::locate(text, task, ownTexts);
        return TaskWriter::setPriority(text, at, priority, date);
    };
}

EditPipeline::Transform EditPipeline::setTextTransform(
    const TaskItem &task, const QString &title) const
{
    return [task, title, date = m_services.clock->context(), &ownTexts = *m_services.ownTexts](
               const QString &text) {
        const int at = TaskLineLocator::locate(text, task, ownTexts);
        return TaskWriter::setText(text, at, title, date);
    };
}

EditPipeline::Transform EditPipeline::setDescriptionTransform(
    const TaskItem &task, const QStringList &lines) const
{
    // The settings are copied now, on the calling thread, so the queue does not read the session
    // when the transform runs.
    return [task, lines, settings = m_session.parserSettings(), &ownTexts = *m_services.ownTexts](
               const QString &text) {
        const int at = TaskLineLocator::locate(text, task, ownTexts);
        return TaskWriter::setDescriptionLines(text, at, lines, settings);
    };
}

EditPipeline::Transform EditPipeline::reorderTransform(
    const TaskItem &dragged, const std::optional<TaskItem> &target)
{
    return [dragged, target](const QString &text) {
        requireTaskLine(text, dragged);
        if (target)
            requireTaskLine(text, *target);
        return TaskWriter::moveBlock(text, dragged.lineIndex,
            target ? std::optional(target->lineIndex) : std::optional<int>());
    };
}

// ---- Operations ----

void EditPipeline::toggleCompletion(const TaskItem &task)
{
    performEdit(task.sourceFile, toggleCompletionTransform(task));
    // Completing is told from reopening by the status the view held, since the transform may not
    // have run yet at this point.
    if (!task.status.isFinished())
        donateIntent(IntentDonor::Intent::CompleteTask, u"completion"_s);
}

void EditPipeline::setStatus(const TaskItem &task, const TaskStatus &status)
{
    performEdit(task.sourceFile, setStatusTransform(task, status));
    if (status.isFinished())
        donateIntent(IntentDonor::Intent::CompleteTask, u"completion"_s);
}

void EditPipeline::appendTask(const QString &title, const QUrl &fileURL, EditDone done)
{
    // The title alone is captured, as no existing line has to be found. `done` is moved from and
    // must not be used after this call.
    performEdit(
        fileURL,
        [title](
            const QString &text) { return TaskWriter::addTask(text, title, std::nullopt).text; },
        std::move(done));
    donateIntent(IntentDonor::Intent::CreateTask, u"capture"_s);
}

void EditPipeline::quickAdd(const QString &text, EditDone done)
{
    if (!m_session.selectedVault()) {
        editingLog().error(u"quickAdd called with no active vault");
        return;
    }
    const std::optional<QUrl> note = DailyNoteResolver::ensureDailyNote(*m_session.selectedVault(),
        *m_services.vaultManager, m_services.clock->context(), *m_services.defaults);
    if (!note) {
        // The resolver has logged why: the settings put the note outside the vault.
        const QString error = u"Couldn't find today's daily note."_s;
        showError(error);
        if (done)
            done(error);
        return;
    }
    appendTask(text, *note, std::move(done));
}

void EditPipeline::addToInbox(const QString &text)
{
    if (!m_session.selectedVault())
        return;
    // cleanPath folds doubled slashes: for a folder path that ends in one, joining would give
    // "/notes//" before the file name.
    const QUrl inbox = QUrl::fromLocalFile(
        QDir::cleanPath(m_session.selectedVault()->folderPath() + u'/' + inboxFileName));
    // On the write queue, so that it runs before the append; exclusive, so that an Inbox.md
    // that appeared meanwhile is never replaced.
    submitNoteWrite({ inbox }, [path = inbox.toLocalFile()] {
        // The append queued next starts by reading the note, so a missing inbox has to be there,
        // if empty, by then.
        if (!QFileInfo::exists(path))
            AtomicWriter::write(path, QByteArray(), AtomicWriter::Mode::CreateNew);
    });
    appendTask(text, inbox);
}

void EditPipeline::reorder(const QUrl &fileURL, int sourceLine, int targetLine, bool moveToEnd)
{
    const QUrl key = ListQueries::noteKey(fileURL);
    if (!m_navigation.tasksByFile().contains(key)) {
        editingLog().error(u"Reorder refused: %1 is not a note of the vault", fileURL.toString());
        return;
    }
    const std::optional<TaskItem> dragged = m_navigation.publishedTask(key, sourceLine);
    const std::optional<TaskItem> target
        = moveToEnd ? std::nullopt : m_navigation.publishedTask(key, targetLine);
    // Without moveToEnd a missing target must stop here, because reorderTransform reads none as a
    // move to the end.
    if (!dragged || (!moveToEnd && !target)) {
        showError(
            errorMessage({ EditError::Kind::lineNotFound, QString::number(sourceLine) }, key));
        return;
    }
    performEdit(key, reorderTransform(*dragged, target));
}

void EditPipeline::moveTask(const QString &sourceURLText, int lineIndex, const QUrl &targetURL)
{
    const std::optional<QUrl> parsed = FileUrl::fromText(sourceURLText);
    if (!parsed)
        return;
    const QUrl source = ListQueries::noteKey(*parsed);
    const QUrl target = ListQueries::noteKey(targetURL);
    if (source == target)
        return;
    // A drop can come from any program: only notes of the vault shown are written.
    if (!m_navigation.tasksByFile().contains(source)
        || !m_navigation.tasksByFile().contains(target)) {
        editingLog().error(u"moveTask refused: %1 or %2 is not a note of the vault",
            source.toString(), target.toString());
        return;
    }
    const std::optional<TaskItem> task = m_navigation.publishedTask(source, lineIndex);
    if (!task) {
        showError(
            errorMessage({ EditError::Kind::lineNotFound, QString::number(lineIndex) }, source));
        return;
    }

    const QList<QUrl> notes { source, target };
    submitNoteWrite(notes,
        [self = QPointer<EditPipeline>(this), &files = *m_services.noteWriter, source, target,
            task = *task] {
            const QString failure
                = u"Couldn't move \u201C"_s + task.text + u"\u201D to "_s + target.fileName();
            // `fail` is called only while the work runs, so it may refer to its locals; what it
            // posts runs later and holds copies.
            const auto fail = [&](const QString &why, bool inBoth = false) {
                editingLog().error(u"moveTask failed: %1", why);
                // Later edits would reach only one of two identical tasks: the user is told where.
                const QString shown = inBoth
                    ? QString(failure + u": it is now in both "_s + source.fileName() + u" and "_s
                        + target.fileName() + u"."_s)
                    : QString(failure + u"."_s);
                MainThread::post([self, shown] {
                    if (self) {
                        self->m_work.noteActivity();
                        self->showError(shown);
                    }
                });
            };
            // A lambda of its own lets each failed step leave with `return fail(...)`.
            const auto run = [&] {
                SafeFileWriter::Error error;
                const std::optional<SafeFileWriter::StableText> from
                    = files.readStable(source.toLocalFile(), &error);
                if (!from)
                    return fail(EditError::from(error).description());
                const std::optional<SafeFileWriter::StableText> to
                    = files.readStable(target.toLocalFile(), &error);
                if (!to)
                    return fail(EditError::from(error).description());
                TaskWriter::MovedBlock moved;
                try {
                    requireTaskLine(from->text, task);
                    moved = TaskWriter::moveBlockUnderHeading(
                        from->text, task.lineIndex, to->text, std::nullopt);
                } catch (const TaskWriter::WriteError &writeError) {
                    return fail(EditError::from(writeError).description());
                }
                // The target first: a failure after it can still be taken back there, while the
                // task is never missing from both notes.
                if (!files.write(moved.target, target.toLocalFile(), to->mtime, &error))
                    return fail(EditError::from(error).description());
                // The target already holds the task, so a failure here has to be answered by a
                // rollback, which gets the target's text before and after the move.
                if (!files.write(moved.source, source.toLocalFile(), from->mtime, &error)) {
                    const QString why = EditError::from(error).description();
                    const MoveRollback::Outcome rollback
                        = MoveRollback::run(files, target.toLocalFile(), to->text, moved.target);
                    // Two of the outcomes leave no second copy, put back or already gone; only
                    // CopyKept makes the message name both notes.
                    const bool restored = rollback != MoveRollback::Outcome::CopyKept;
                    const QString after = rollback == MoveRollback::Outcome::Restored
                        ? u" (target restored)"_s
                        : restored ? u" (target no longer held the copy)"_s
                                   : u" (target kept the copy)"_s;
                    fail(why + after, !restored);
                    // A kept copy is a lasting change of the target, so that note is reparsed
                    // although the move failed.
                    if (!restored) {
                        MainThread::post([self, target] {
                            if (self)
                                self->reparse({ target });
                        });
                    }
                    return;
                }
                MainThread::post([self, source, target] {
                    if (!self)
                        return;
                    self->m_work.noteActivity();
                    self->reparse({ source });
                    self->reparse({ target });
                });
            };
            run();
        });
}

void EditPipeline::donateIntent(IntentDonor::Intent intent, const QString &label)
{
    IntentDonor *donor = m_services.intentDonor;
    if (!donor)
        return;
    // Runs apart from the edit on a utility queue; a failure is only logged. `donor` is a raw
    // pointer and has to outlive the queued work.
    m_services.workQueues->asyncUtility([donor, intent, label] {
        if (const std::optional<QString> failure = donor->donate(intent)) {
            Log(u"Intents.Shortcuts").debug(u"Intent donation (%1) failed: %2", label, *failure);
        }
    });
}

} // namespace Quorrel
