// The edit operations of AppState: the transforms the views hand to the pipeline, completing and
// capturing tasks, reordering within a note and moving between notes.
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "app/appstate.h"
#include "app/moverollback.h"
#include "app/tasklinelocator.h"
#include "identity/taskidentitystore.h"
#include "model/fileurl.h"
#include "model/taskline.h"
#include "platform/atomicwriter.h"
#include "platform/globalqueues.h"
#include "platform/mainthread.h"
#include "vault/dailynoteresolver.h"
#include "vault/safefilewriter.h"
#include "vault/vaultindexer.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// The line at `index` (without its LF), or none past the last line.
std::optional<QStringView> lineAt(const QString &text, int index)
{
    // A negative index has to be answered here: the loop below would not run for it and the first
    // line would come back instead.
    if (index < 0)
        return std::nullopt;
    qsizetype start = 0;
    // Each round steps over one LF. In "a\nb\n" index 1 starts at 2 and index 2 at 4, the empty
    // line after the last LF; index 3 finds no LF to step over and gives none.
    for (int line = 0; line < index; ++line) {
        const qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            return std::nullopt;
        start = end + 1;
    }
    const qsizetype end = text.indexOf(u'\n', start);
    // A length of -1 lets mid() run to the end, for a last line without LF. The view points into
    // `text`, so it is valid only while that string lives unchanged.
    return QStringView(text).mid(start, end < 0 ? -1 : end - start);
}

// Depth first: a task is compared before its subtasks, and these before its next sibling. The
// pointer leads into `tasks` and is valid only while that list is left alone; null when no task at
// any depth has the line.
const TaskItem *findByLine(const QList<TaskItem> &tasks, int lineIndex)
{
    for (const TaskItem &task : tasks) {
        if (task.lineIndex == lineIndex)
            return &task;
        if (const TaskItem *found = findByLine(task.subtasks, lineIndex))
            return found;
    }
    return nullptr;
}

// True when `line` is still the task's line with only its recurrence taken out (in Obsidian,
// say, after the view read the task): completing it is then a plain toggle of that task.
bool isTaskWithoutItsRecurrence(const QString &line, const TaskItem &task, const DateContext &date)
{
    if (!task.recurrence)
        return false;
    std::optional<TaskLine> now = TaskLine::parse(line, date);
    // rawText is parsed behind a made-up plain prefix, so the marker, status and indentation of
    // `before` say nothing about the task yet; they are filled in below before the comparison.
    std::optional<TaskLine> before = TaskLine::parse(u"- [ ] "_s + task.rawText, date);
    if (!now || !before || now->recurrence || now->leading.size() != task.indentLevel)
        return false;
    // The leading part and the marker come from the line itself, so another marker does not count
    // as a difference. The status comes from the task, so a line ticked off since then does not
    // match.
    before->leading = now->leading;
    before->marker = now->marker;
    before->status = task.status;
    before->setRecurrence(std::nullopt);
    // Taking the rule out by hand may leave a space more or less around the title.
    before->text = before->text.trimmed();
    now->text = now->text.trimmed();
    // The whole parsed lines are compared: a line that differs in more than the rule, say in its
    // title, gives false, and the caller goes to TaskLineLocator::locate instead.
    return *before == *now;
}

Log editingLog()
{
    return Log(u"AppState.Editing");
}

} // namespace

// Accepts the task on its recorded line only; a text that is too short fails like a line that
// differs. It reports by throwing, so callers run it before they change anything.
void AppState::requireTaskLine(const QString &text, const TaskItem &task)
{
    const std::optional<QStringView> found = lineAt(text, task.lineIndex);
    if (!found || !TaskLineLocator::holds(*found, task))
        throw TaskWriter::WriteError(TaskWriter::WriteError::lineNotFound, task.lineIndex);
}

// ---- Transforms ----

AppState::Transform AppState::toggleCompletionTransform(const TaskItem &task) const
{
    // The lambda runs later than this call, so it keeps its own copy of the task and of the date
    // context as of now. ownTexts is held by reference and has to outlive each transform made
    // here.
    return [task, date = dateContext(), &ownTexts = *m_services.ownTexts](const QString &text) {
        // The line as it is now decides, not the task as the view last saw it.
        const std::optional<QStringView> found = lineAt(text, task.lineIndex);
        const int at = found && isTaskWithoutItsRecurrence(found->toString(), task, date)
            ? task.lineIndex
            : TaskLineLocator::locate(text, task, ownTexts);
        const std::optional<TaskLine> parsed = TaskLine::parse(lineAt(text, at)->toString(), date);
        // A line that is unfinished and has a rule now is completed as recurring. A finished one
        // with a rule goes to toggleDone, as does a line without a rule, even if the view still
        // showed one.
        if (parsed && !parsed->status.isFinished() && parsed->recurrence)
            return TaskWriter::completeRecurring(text, at, date);
        return TaskWriter::toggleDone(text, at, date);
    };
}

AppState::Transform AppState::setStatusTransform(
    const TaskItem &task, const TaskStatus &status) const
{
    return [task, status, date = dateContext(), &ownTexts = *m_services.ownTexts](
               const QString &text) {
        // The index is worked out on the text the edit will change, since lines may have been
        // added or removed above the task after the view read it. The setters below do the same.
        const int at = TaskLineLocator::locate(text, task, ownTexts);
        return TaskWriter::setStatus(text, at, status, date);
    };
}

AppState::Transform AppState::setDueTransform(
    const TaskItem &task, const std::optional<QDateTime> &due) const
{
    return
        [task, due, date = dateContext(), &ownTexts = *m_services.ownTexts](const QString &text) {
            const int at = TaskLineLocator::locate(text, task, ownTexts);
            return TaskWriter::update(
                text, at, [due](TaskLine &line) { line.setDue(due); }, date);
        };
}

AppState::Transform AppState::setScheduledTransform(
    const TaskItem &task, const std::optional<QDateTime> &scheduled) const
{
    return [task, scheduled, date = dateContext(), &ownTexts = *m_services.ownTexts](
               const QString &text) {
        const int at = TaskLineLocator::locate(text, task, ownTexts);
        return TaskWriter::update(
            text, at, [scheduled](TaskLine &line) { line.setScheduled(scheduled); }, date);
    };
}

AppState::Transform AppState::setStartTransform(
    const TaskItem &task, const std::optional<QDateTime> &start) const
{
    return
        [task, start, date = dateContext(), &ownTexts = *m_services.ownTexts](const QString &text) {
            const int at = TaskLineLocator::locate(text, task, ownTexts);
            return TaskWriter::update(
                text, at, [start](TaskLine &line) { line.setStart(start); }, date);
        };
}

AppState::Transform AppState::setPriorityTransform(
    const TaskItem &task, const std::optional<Priority> &priority) const
{
    return [task, priority, date = dateContext(), &ownTexts = *m_services.ownTexts](
               const QString &text) {
        const int at = TaskLineLocator::locate(text, task, ownTexts);
        return TaskWriter::setPriority(text, at, priority, date);
    };
}

AppState::Transform AppState::setTextTransform(const TaskItem &task, const QString &title) const
{
    return
        [task, title, date = dateContext(), &ownTexts = *m_services.ownTexts](const QString &text) {
            const int at = TaskLineLocator::locate(text, task, ownTexts);
            return TaskWriter::setText(text, at, title, date);
        };
}

AppState::Transform AppState::setDescriptionTransform(
    const TaskItem &task, const QStringList &lines) const
{
    // Takes the parser settings where the other setters take a date context. They are copied when
    // the transform is made, so a later change of the settings does not reach an edit already
    // queued.
    return [task, lines, settings = m_parserSettings, &ownTexts = *m_services.ownTexts](
               const QString &text) {
        const int at = TaskLineLocator::locate(text, task, ownTexts);
        return TaskWriter::setDescriptionLines(text, at, lines, settings);
    };
}

AppState::Transform AppState::reorderTransform(
    const TaskItem &dragged, const std::optional<TaskItem> &target)
{
    return [dragged, target](const QString &text) {
        // Both lines are checked before anything moves. A drag names two places in the note as the
        // view showed it, so if either line has changed the whole edit fails.
        requireTaskLine(text, dragged);
        if (target)
            requireTaskLine(text, *target);
        return TaskWriter::moveBlock(text, dragged.lineIndex,
            target ? std::optional(target->lineIndex) : std::optional<int>());
    };
}

// ---- Operations ----

void AppState::toggleCompletion(const TaskItem &task)
{
    performEdit(task.sourceFile, toggleCompletionTransform(task));
    if (!task.status.isFinished())
        donateIntent(IntentDonor::Intent::CompleteTask, u"completion"_s);
}

void AppState::setStatus(const TaskItem &task, const TaskStatus &status)
{
    performEdit(task.sourceFile, setStatusTransform(task, status));
    if (status.isFinished())
        donateIntent(IntentDonor::Intent::CompleteTask, u"completion"_s);
}

void AppState::appendTask(const QString &title, const QUrl &fileURL, EditDone done)
{
    performEdit(
        fileURL,
        [title](
            const QString &text) { return TaskWriter::addTask(text, title, std::nullopt).text; },
        std::move(done));
    donateIntent(IntentDonor::Intent::CreateTask, u"capture"_s);
}

void AppState::quickAdd(const QString &text, EditDone done)
{
    if (!m_selectedVault) {
        editingLog().error(u"quickAdd called with no active vault");
        return;
    }
    const std::optional<QUrl> note = DailyNoteResolver::ensureDailyNote(
        *m_selectedVault, *m_services.vaultManager, dateContext(), *m_services.defaults);
    if (!note) {
        // The resolver has logged why: the settings put the note outside the vault.
        const QString error = u"Couldn't find today's daily note."_s;
        // appendTask is not reached in this case, so the caller is told here. `done` may be empty,
        // and calling an empty std::function throws.
        showError(error);
        if (done)
            done(error);
        return;
    }
    appendTask(text, *note, std::move(done));
}

void AppState::addToInbox(const QString &text)
{
    if (!m_selectedVault)
        return;
    const QUrl inbox = QUrl::fromLocalFile(
        QDir::cleanPath(m_selectedVault->folderPath() + u'/' + inboxFileName));
    // On the write queue, so that it runs before the append; exclusive, so that an Inbox.md
    // that appeared meanwhile is never replaced.
    submitNoteWrite({ inbox }, [path = inbox.toLocalFile()] {
        // An existing inbox is left as it is; a missing one is created empty, so that the append
        // queued next finds a file to read.
        if (!QFileInfo::exists(path))
            AtomicWriter::write(path, QByteArray(), AtomicWriter::Mode::CreateNew);
    });
    appendTask(text, inbox);
}

std::optional<TaskItem> AppState::publishedTask(const QUrl &fileURL, int lineIndex) const
{
    const auto note = m_tasksByFile.constFind(noteKey(fileURL));
    if (note == m_tasksByFile.cend())
        return std::nullopt;
    // A copy is returned, since the pointer would dangle once the note's list is replaced.
    if (const TaskItem *task = findByLine(*note, lineIndex))
        return *task;
    return std::nullopt;
}

void AppState::reorder(const QUrl &fileURL, int sourceLine, int targetLine, bool moveToEnd)
{
    const QUrl key = noteKey(fileURL);
    if (!m_tasksByFile.contains(key)) {
        editingLog().error(u"Reorder refused: %1 is not a note of the vault", fileURL.toString());
        return;
    }
    const std::optional<TaskItem> dragged = publishedTask(key, sourceLine);
    const std::optional<TaskItem> target
        = moveToEnd ? std::nullopt : publishedTask(key, targetLine);
    // A missing target has to be refused here unless moveToEnd was asked for: handed on as none it
    // would send the task to the end.
    if (!dragged || (!moveToEnd && !target)) {
        showError(
            errorMessage({ EditError::Kind::lineNotFound, QString::number(sourceLine) }, key));
        return;
    }
    performEdit(key, reorderTransform(*dragged, target));
}

void AppState::moveTask(const QString &sourceURLText, int lineIndex, const QUrl &targetURL)
{
    const std::optional<QUrl> parsed = FileUrl::fromText(sourceURLText);
    if (!parsed)
        return;
    const QUrl source = noteKey(*parsed);
    const QUrl target = noteKey(targetURL);
    // Both URLs are in key form by now. With one note as both, the write of the target would make
    // the stamp read for the source out of date.
    if (source == target)
        return;
    // A drop can come from any program: only notes of the vault shown are written.
    if (!m_tasksByFile.contains(source) || !m_tasksByFile.contains(target)) {
        editingLog().error(u"moveTask refused: %1 or %2 is not a note of the vault",
            source.toString(), target.toString());
        return;
    }
    const std::optional<TaskItem> task = publishedTask(source, lineIndex);
    if (!task) {
        showError(
            errorMessage({ EditError::Kind::lineNotFound, QString::number(lineIndex) }, source));
        return;
    }

    const QList<QUrl> notes { source, target };
    // The work runs on the write queue, so it takes its own copy of the task. `self` is a weak
    // pointer and is tested only inside what is posted to the main thread, where the object cannot
    // vanish between the test and the use.
    submitNoteWrite(notes,
        [self = QPointer<AppState>(this), &files = *m_services.noteWriter, source, target,
            task = *task] {
            const QString failure
                = u"Couldn't move \u201C"_s + task.text + u"\u201D to "_s + target.fileName();
            const auto fail = [&](const QString &why, bool inBoth = false) {
                editingLog().error(u"moveTask failed: %1", why);
                // Later edits would reach only one of two identical tasks: the user is told where.
                const QString shown = inBoth
                    ? QString(failure + u": it is now in both "_s + source.fileName() + u" and "_s
                        + target.fileName() + u"."_s)
                    : QString(failure + u"."_s);
                MainThread::post([self, shown] {
                    if (self) {
                        self->noteActivity();
                        self->showError(shown);
                    }
                });
            };
            const auto run = [&] {
                SafeFileWriter::Error error;
                // Both notes are read before either is written, and each write is made against the
                // time read here, so a note changed in between makes its write fail rather than
                // lose that change.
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
                    // The published task may be older than the file, so the check is made on the
                    // same text that is moved. Both new texts are worked out in memory; a throw up
                    // to here leaves the notes untouched.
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
                // If this write fails the task is in both notes, so the rollback is given the
                // target's text from before and from after the move.
                if (!files.write(moved.source, source.toLocalFile(), from->mtime, &error)) {
                    const QString why = EditError::from(error).description();
                    const MoveRollback::Outcome rollback
                        = MoveRollback::run(files, target.toLocalFile(), to->text, moved.target);
                    // True also when the target no longer held the copy: the task is then not
                    // doubled either, and the user gets the plain message.
                    const bool restored = rollback != MoveRollback::Outcome::CopyKept;
                    const QString after = rollback == MoveRollback::Outcome::Restored
                        ? u" (target restored)"_s
                        : restored ? u" (target no longer held the copy)"_s
                                   : u" (target kept the copy)"_s;
                    fail(why + after, !restored);
                    if (!restored) {
                        MainThread::post([self, target] {
                            if (self && self->indexer())
                                self->indexer()->reparse({ target });
                        });
                    }
                    return;
                }
                MainThread::post([self, source, target] {
                    if (!self)
                        return;
                    self->noteActivity();
                    if (self->indexer()) {
                        self->indexer()->reparse({ source });
                        self->indexer()->reparse({ target });
                    }
                });
            };
            run();
        });
}

void AppState::donateIntent(IntentDonor::Intent intent, const QString &label)
{
    // Donating is optional: without a donor nothing is queued. The work holds the raw pointer, so
    // the donor has to outlive it; a failure ends in the debug log and does not touch the edit.
    IntentDonor *donor = m_services.intentDonor;
    if (!donor)
        return;
    GlobalQueues::asyncUtility([donor, intent, label] {
        if (const std::optional<QString> failure = donor->donate(intent)) {
            Log(u"Intents.Shortcuts").debug(u"Intent donation (%1) failed: %2", label, *failure);
        }
    });
}

} // namespace Quorrel
