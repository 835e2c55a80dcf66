/*
 * Runs the queued text transforms of one note as a single read and a single write. add() collects
 * them under a mutex until run() marks the batch begun and swaps the list out; from then on add()
 * refuses. run() passes the text through the transforms in memory and writes the last successful
 * result only if it differs from what was read. A conflict leads to one more pass, over the text
 * the conflict reported; a write that fails for good becomes the error of the edits that had
 * changed something.
 */
#include "app/editbatch.h"

#include <variant>

#include "app/ownnotetexts.h"
#include "vault/writing/safefilewriter.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// The transform's result, or the error it threw.
std::variant<QString, EditError> applyOne(
    const EditBatch::Transform &transform, const QString &text)
{
    // Nothing may escape from here, since one transform that throws must not stop those after it.
    // A WriteError is caught first to keep its kind.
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

// Every transform in turn, each on what the ones before it left. What each leaves is
// recorded as this process's own text before the next one runs.
QList<EditBatch::Outcome> applyAll(const QList<EditBatch::Transform> &transforms, QString text,
    const QString &path, OwnNoteTexts &ownTexts)
{
    QList<EditBatch::Outcome> outcomes;
    outcomes.reserve(transforms.size());
    for (const EditBatch::Transform &transform : transforms) {
        std::variant<QString, EditError> result = applyOne(transform, text);
        if (EditError *error = std::get_if<EditError>(&result)) {
            outcomes.append({ std::move(*error), {}, {} });
            continue;
        }
        QString changed = std::move(std::get<QString>(result));
        ownTexts.remember(path, changed);
        // `text` moves on only after a success. Starting from "a", with edits that give "b", fail
        // and give "c", the outcomes are a to b, an error, and b to c.
        outcomes.append({ std::nullopt, text, changed });
        text = std::move(changed);
    }
    return outcomes;
}

// The text the last edit that succeeded left, else `read`.
const QString &resultOf(const QList<EditBatch::Outcome> &outcomes, const QString &read)
{
    for (auto outcome = outcomes.crbegin(); outcome != outcomes.crend(); ++outcome) {
        if (!outcome->error)
            return outcome->written;
    }
    return read;
}

void failChanges(QList<EditBatch::Outcome> &outcomes, const EditError &error)
{
    for (EditBatch::Outcome &outcome : outcomes) {
        // An edit that left the text alone stays a success, as nothing of it had to be written.
        if (outcome.changed())
            outcome = { error, {}, {} };
    }
}

} // namespace

EditBatch::EditBatch(const SafeFileWriter &files, OwnNoteTexts &ownTexts, const QUrl &url)
    : m_files(files)
    , m_ownTexts(ownTexts)
    , m_url(url)
{
}

bool EditBatch::add(Transform transform)
{
    const std::lock_guard lock(m_mutex);
    if (m_begun)
        return false;
    m_transforms.append(std::move(transform));
    return true;
}

QList<EditBatch::Outcome> EditBatch::run()
{
    QList<Transform> transforms;
    {
        // The lock covers just the swap, so add() on the main thread does not wait for the file
        // work.
        const std::lock_guard lock(m_mutex);
        m_begun = true;
        transforms.swap(m_transforms);
    }
    const QString path = m_url.toLocalFile();

    SafeFileWriter::Error readError;
    const std::optional<SafeFileWriter::StableText> read = m_files.readStable(path, &readError);
    if (!read)
        return QList<Outcome>(transforms.size(), { EditError::from(readError), {}, {} });
    QList<Outcome> outcomes = applyAll(transforms, read->text, path, m_ownTexts);
    const QString &changed = resultOf(outcomes, read->text);
    // Also the case when the edits cancel each other out: the file is then not touched.
    if (changed == read->text)
        return outcomes;
    SafeFileWriter::Error writeError;
    if (m_files.write(changed, path, read->mtime, &writeError))
        return outcomes;
    if (writeError.kind != SafeFileWriter::Error::Kind::Conflict) {
        failChanges(outcomes, EditError::from(writeError));
        return outcomes;
    }

    // Changed on disk since the read: the edits once more, on the current text, written
    // against the time the conflict reported.
    const QString &current = writeError.currentContent;
    outcomes = applyAll(transforms, current, path, m_ownTexts);
    const QString &again = resultOf(outcomes, current);
    if (again == current)
        return outcomes;
    SafeFileWriter::Error retryError;
    if (!m_files.write(again, path, writeError.currentMtime, &retryError))
        failChanges(outcomes, EditError::from(retryError));
    return outcomes;
}

} // namespace Quorrel
