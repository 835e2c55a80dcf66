// The edit pipeline of AppState: a transform of a note's text run on the note write queue,
// written back with the conflict check, recorded for undo and re-parsed; undo and redo; the
// error toast.
#include <QPointer>
#include <QTimer>

#include "app/appstate.h"
#include "app/editbatch.h"
#include "app/ownnotetexts.h"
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

void AppState::performEdit(const QUrl &fileURL, Transform transform, EditDone done)
{
    // An edit of the note whose edits were queued last, not begun yet, joins them: a burst of
    // edits of one note then waits for the note to settle once, not once per edit.
    if (m_openBatch && m_openBatch->url() == fileURL && m_openBatch->add(transform)) {
        m_openBatchDone->append(std::move(done));
        return;
    }
    auto batch = std::make_shared<EditBatch>(*m_services.noteWriter, *m_services.ownTexts, fileURL);
    batch->add(std::move(transform));
    // Filled here on the main thread while the batch is open, read there once it ran.
    auto dones = std::make_shared<QList<EditDone>>(QList<EditDone> { std::move(done) });
    // The work holds this object weakly: it reports to the main thread, where the pointer is
    // checked, and touches nothing else of it.
    submitNoteWrite({ fileURL }, [self = QPointer<AppState>(this), batch, dones] {
        const QList<EditBatch::Outcome> outcomes = batch->run();
        MainThread::post([self, url = batch->url(), outcomes, dones] {
            if (!self)
                return;
            self->finishEdits(url, outcomes);
            for (qsizetype i = 0; i < outcomes.size() && i < dones->size(); ++i) {
                const std::optional<EditError> &error = outcomes.at(i).error;
                if (const EditDone &tell = dones->at(i))
                    tell(error ? std::optional(errorMessage(*error, url)) : std::nullopt);
            }
        });
    });
    m_openBatch = std::move(batch);
    m_openBatchDone = std::move(dones);
}

void AppState::submitNoteWrite(const QList<QUrl> &notes, std::function<void()> work)
{
    // Whatever comes next runs after this: no later edit may join an earlier batch.
    m_openBatch.reset();
    m_pendingBackground->fetch_add(1);
    QStringList paths;
    for (const QUrl &note : notes)
        paths.append(note.toLocalFile());
    m_services.noteWrites->submit(paths, [work = std::move(work), pending = m_pendingBackground] {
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
    const qsizetype position = m_undoStack.size() - 1;
    const EditSnapshot taken = m_undoStack.takeLast();
    const EditSnapshot mirror { taken.url, taken.written, taken.content };
    m_redoStack.append(mirror);
    updateUndoFlags();
    writeSnapshot(taken, mirror, true, position);
}

void AppState::redo()
{
    if (m_redoStack.isEmpty())
        return;
    const qsizetype position = m_redoStack.size() - 1;
    const EditSnapshot taken = m_redoStack.takeLast();
    const EditSnapshot mirror { taken.url, taken.written, taken.content };
    m_undoStack.append(mirror);
    updateUndoFlags();
    writeSnapshot(taken, mirror, false, position);
}

void AppState::writeSnapshot(
    const EditSnapshot &snapshot, const EditSnapshot &mirror, bool isUndo, qsizetype position)
{
    submitNoteWrite({ snapshot.url },
        [self = QPointer<AppState>(this), &files = *m_services.noteWriter,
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

void AppState::finishSnapshot(const EditSnapshot &snapshot, const EditSnapshot &mirror, bool isUndo,
    qsizetype position, bool written)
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
    // Back where it was taken from: undos taken one after another finish in that order, so
    // appending would put an older step above a newer one.
    from.insert(std::min(position, from.size()), snapshot);
    updateUndoFlags();
    showError(u"Couldn't undo "_s + snapshot.url.fileName() + u"."_s);
}

} // namespace Quorrel
