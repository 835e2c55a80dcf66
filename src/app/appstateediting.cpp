// The edit pipeline of AppState: a transform of a note's text run on the note write queue,
// written back with the conflict check, recorded for undo and re-parsed; undo and redo; the
// error toast.
#include <QPointer>
#include <QTimer>

#include "app/appstate.h"
#include "app/editbatch.h"
#include "platform/mainthread.h"
#include "platform/serialqueue.h"
#include "vault/notewritequeue.h"
#include "vault/safefilewriter.h"
#include "vault/vaultindexer.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

QString AppState::errorMessage(const EditError &error, const QUrl &fileURL)
{
    return error.message(fileURL.fileName());
}

void AppState::performEdit(const QUrl &fileURL, Transform transform)
{
    // An edit of the note whose edits were queued last, not begun yet, joins them: a burst of
    // edits of one note then waits for the note to settle once, not once per edit.
    if (m_openBatch && m_openBatch->url() == fileURL && m_openBatch->add(transform))
        return;
    auto batch = std::make_shared<EditBatch>(fileURL);
    batch->add(std::move(transform));
    // The work holds this object weakly: it reports to the main thread, where the pointer is
    // checked, and touches nothing else of it.
    submitNoteWrite({ fileURL }, [self = QPointer<AppState>(this), batch] {
        const QList<EditBatch::Outcome> outcomes = batch->run();
        MainThread::post([self, url = batch->url(), outcomes] {
            if (self)
                self->finishEdits(url, outcomes);
        });
    });
    m_openBatch = std::move(batch);
}

void AppState::submitNoteWrite(const QList<QUrl> &notes, std::function<void()> work)
{
    // Whatever comes next runs after this: no later edit may join an earlier batch.
    m_openBatch.reset();
    m_pendingBackground->fetch_add(1);
    QStringList paths;
    for (const QUrl &note : notes)
        paths.append(note.toLocalFile());
    NoteWriteQueue::submit(paths, [work = std::move(work), pending = m_pendingBackground] {
        work();
        pending->fetch_sub(1);
    });
}

void AppState::finishEdits(const QUrl &url, const QList<EditBatch::Outcome> &outcomes)
{
    noteActivity();
    bool written = false;
    for (const EditBatch::Outcome &outcome : outcomes) {
        if (outcome.error) {
            failEdit(url, *outcome.error);
        } else if (outcome.changed()) {
            pushUndo(url, outcome.replaced, outcome.written);
            written = true;
        }
    }
    if (written && m_indexer)
        m_indexer->reparse({ url });
}

void AppState::failEdit(const QUrl &url, const EditError &error)
{
    noteActivity();
    Log(u"AppState.Editing")
        .error(u"Edit failed for %1: %2", url.toLocalFile(), error.description());
    showError(errorMessage(error, url));
}

void AppState::showError(const QString &text)
{
    assign(m_lastError, std::optional(text), &AppState::lastErrorChanged);
    const quint64 serial = ++m_errorSerial;
    const auto clear = [this, serial] {
        if (serial == m_errorSerial)
            assign(m_lastError, std::optional<QString>(), &AppState::lastErrorChanged);
    };
    if (m_services.startDelayed) {
        // The scheduler may outlive this object: the work holds it weakly.
        m_services.startDelayed(errorClearDelay, [self = QPointer<AppState>(this), clear] {
            if (self)
                clear();
        });
    } else {
        QTimer::singleShot(errorClearDelay, this, clear);
    }
}

void AppState::dismissError()
{
    ++m_errorSerial;
    assign(m_lastError, std::optional<QString>(), &AppState::lastErrorChanged);
}

void AppState::updateUndoFlags()
{
    assign(m_canUndo, !m_undoStack.isEmpty(), &AppState::canUndoChanged);
    assign(m_canRedo, !m_redoStack.isEmpty(), &AppState::canRedoChanged);
}

void AppState::pushUndo(const QUrl &url, const QString &replaced, const QString &written)
{
    m_undoStack.append({ url, replaced, written });
    if (m_undoStack.size() > undoLimit)
        m_undoStack.removeFirst();
    m_redoStack.clear();
    updateUndoFlags();
}

void AppState::undo()
{
    if (m_undoStack.isEmpty())
        return;
    const EditSnapshot taken = m_undoStack.takeLast();
    const EditSnapshot mirror { taken.url, taken.written, taken.content };
    m_redoStack.append(mirror);
    updateUndoFlags();
    writeSnapshot(taken, mirror, true);
}

void AppState::redo()
{
    if (m_redoStack.isEmpty())
        return;
    const EditSnapshot taken = m_redoStack.takeLast();
    const EditSnapshot mirror { taken.url, taken.written, taken.content };
    m_undoStack.append(mirror);
    updateUndoFlags();
    writeSnapshot(taken, mirror, false);
}

void AppState::writeSnapshot(const EditSnapshot &snapshot, const EditSnapshot &mirror, bool isUndo)
{
    submitNoteWrite({ snapshot.url }, [self = QPointer<AppState>(this), snapshot, mirror, isUndo] {
        const QString path = snapshot.url.toLocalFile();
        const std::optional<SafeFileWriter::StableText> read = SafeFileWriter::readStable(path);
        // Only over exactly what our write left: anything written since stays.
        const bool written = read && read->text == snapshot.written
            && SafeFileWriter::write(snapshot.content, path, read->mtime);
        MainThread::post([self, snapshot, mirror, isUndo, written] {
            if (self)
                self->finishSnapshot(snapshot, mirror, isUndo, written);
        });
    });
}

void AppState::finishSnapshot(
    const EditSnapshot &snapshot, const EditSnapshot &mirror, bool isUndo, bool written)
{
    noteActivity();
    if (written) {
        if (m_indexer)
            m_indexer->reparse({ snapshot.url });
        return;
    }
    QList<EditSnapshot> &from = isUndo ? m_undoStack : m_redoStack;
    QList<EditSnapshot> &other = isUndo ? m_redoStack : m_undoStack;
    const qsizetype added = other.lastIndexOf(mirror);
    if (added >= 0)
        other.remove(added);
    from.append(snapshot);
    updateUndoFlags();
    showError(u"Couldn't undo "_s + snapshot.url.fileName() + u"."_s);
}

} // namespace Quorrel
