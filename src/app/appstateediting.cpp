// The edit pipeline of AppState: a transform of a note's text run on the note write queue,
// written back with the conflict check, recorded for undo and re-parsed; undo and redo; the
// error toast.
#include <QPointer>
#include <QTimer>

#include "app/appstate.h"
#include "platform/mainthread.h"
#include "platform/serialqueue.h"
#include "vault/notewritequeue.h"
#include "vault/safefilewriter.h"
#include "vault/vaultindexer.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// The transform's result, or the error it threw.
std::variant<QString, EditError> apply(const AppState::Transform &transform, const QString &text)
{
    try {
        return transform(text);
    } catch (const TaskWriter::WriteError &error) {
        return EditError::from(error);
    } catch (const std::exception &error) {
        return EditError::other(QString::fromUtf8(error.what()));
    } catch (...) {
        return EditError::other(u"unknown error"_s);
    }
}

} // namespace

QString AppState::errorMessage(const EditError &error, const QUrl &fileURL)
{
    return error.message(fileURL.fileName());
}

void AppState::performEdit(const QUrl &fileURL, Transform transform)
{
    m_pendingBackground->fetch_add(1);
    // The work holds this object weakly: it reports to the main thread, where the pointer is
    // checked, and touches nothing else of it.
    NoteWriteQueue::shared().async(
        [self = QPointer<AppState>(this), fileURL, transform = std::move(transform),
            pending = m_pendingBackground] {
            const QString path = fileURL.toLocalFile();
            const auto succeed = [&](const QString &replaced, const QString &written) {
                MainThread::post([self, fileURL, replaced, written] {
                    if (self)
                        self->finishEdit(fileURL, replaced, written);
                });
            };
            const auto fail = [&](const EditError &error) {
                MainThread::post([self, fileURL, error] {
                    if (self)
                        self->failEdit(fileURL, error);
                });
            };
            const auto run = [&] {
                SafeFileWriter::Error readError;
                const std::optional<SafeFileWriter::StableText> read
                    = SafeFileWriter::readStable(path, &readError);
                if (!read)
                    return fail(EditError::from(readError));
                std::variant<QString, EditError> result = apply(transform, read->text);
                if (const EditError *error = std::get_if<EditError>(&result))
                    return fail(*error);
                const QString &changed = std::get<QString>(result);
                if (changed == read->text)
                    return;
                SafeFileWriter::Error writeError;
                if (SafeFileWriter::write(changed, path, read->mtime, &writeError))
                    return succeed(read->text, changed);
                if (writeError.kind != SafeFileWriter::Error::Kind::Conflict)
                    return fail(EditError::from(writeError));

                // Changed on disk since the read: the change once more, on the current text,
                // written against the time the conflict reported.
                const QString current = writeError.currentContent;
                result = apply(transform, current);
                if (const EditError *error = std::get_if<EditError>(&result))
                    return fail(*error);
                const QString &again = std::get<QString>(result);
                if (again == current)
                    return;
                SafeFileWriter::Error retryError;
                if (SafeFileWriter::write(again, path, writeError.currentMtime, &retryError))
                    return succeed(current, again);
                fail(EditError::from(retryError));
            };
            run();
            pending->fetch_sub(1);
        });
}

void AppState::finishEdit(const QUrl &url, const QString &replaced, const QString &written)
{
    noteActivity();
    pushUndo(url, replaced, written);
    if (m_indexer)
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
    m_pendingBackground->fetch_add(1);
    NoteWriteQueue::shared().async(
        [self = QPointer<AppState>(this), snapshot, mirror, isUndo, pending = m_pendingBackground] {
            const QString path = snapshot.url.toLocalFile();
            const std::optional<SafeFileWriter::StableText> read = SafeFileWriter::readStable(path);
            // Only over exactly what our write left: anything written since stays.
            const bool written = read && read->text == snapshot.written
                && SafeFileWriter::write(snapshot.content, path, read->mtime);
            MainThread::post([self, snapshot, mirror, isUndo, written] {
                if (self)
                    self->finishSnapshot(snapshot, mirror, isUndo, written);
            });
            pending->fetch_sub(1);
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
