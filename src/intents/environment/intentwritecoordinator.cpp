/*
 * Carries an action's text change through to the file. writeFile and writeTaskLine meet in write,
 * which fetches the parser settings, marks the note as pending and enters the intents queue, then
 * the note write queue inside it. There apply runs the loop of verify, change and write, and
 * reconciles the identities after a successful write. The indexer is asked to reparse afterwards,
 * from outside both queues.
 */
#include "intents/environment/intentwritecoordinator.h"

#include <QFileInfo>
#include <QScopeGuard>

#include "identity/parseoutcome.h"
#include "identity/taskidentitystore.h"
#include "intents/environment/intentappstate.h"
#include "intents/environment/intentenvironment.h"
#include "intents/runtime/taskintenterror.h"
#include "model/taskparser.h"
#include "model/taskwriter.h"
#include "model/text.h"
#include "platform/threads/mainthread.h"
#include "vault/writing/notewritequeue.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

QString describe(const SafeFileWriter::Error &error)
{
    if (error.kind == SafeFileWriter::Error::Kind::Conflict)
        return IntentWriteCoordinator::conflictText.toString();
    return error.ioError.description();
}

QString describe(const TaskWriter::WriteError &error)
{
    switch (error.kind()) {
    case TaskWriter::WriteError::lineNotFound:
        return u"lineNotFound(%1)"_s.arg(error.lineIndex());
    case TaskWriter::WriteError::notATaskLine:
        return u"notATaskLine(%1)"_s.arg(error.lineIndex());
    case TaskWriter::WriteError::headingNotFound:
        return u"headingNotFound(\""_s + error.heading() + u"\")"_s;
    }
    // A kind without a case above would give an empty text.
    return {};
}

// A transform's failure as the user sees it.
QString transformed(const std::function<QString(const QString &)> &change, const QString &text)
{
    try {
        return change(text);
    } catch (const TaskIntentError &) {
        // Passed on unwrapped, so the action still sees the error's own kind. The handlers are
        // tried in order, so this one has to stand before the general one.
        throw;
    } catch (const TaskWriter::WriteError &error) {
        throw TaskIntentError::writeFailed(describe(error));
    } catch (const std::exception &error) {
        throw TaskIntentError::writeFailed(QString::fromUtf8(error.what()));
    }
}

} // namespace

IntentWriteCoordinator::IntentWriteCoordinator(
    IntentEnvironment &environment, TaskIdentityStore &store)
    : m_environment(environment)
    , m_store(store)
{
}

void IntentWriteCoordinator::setBeforeWriteHookForTesting(
    std::function<void(const QString &, int)> hook)
{
    m_beforeWrite = std::move(hook);
}

SafeFileWriter::StableText IntentWriteCoordinator::readFile(const QUrl &file) const
{
    const QString path = file.toLocalFile();
    // Tested apart from the read so that a missing note is reported as fileNotFound. A note that
    // vanishes between the two steps fails in the read and becomes writeFailed.
    if (!QFileInfo::exists(path))
        throw TaskIntentError::fileNotFound(file.fileName());
    SafeFileWriter::Error error;
    std::optional<SafeFileWriter::StableText> read
        = m_environment.noteFiles().readStable(path, &error);
    if (!read)
        throw TaskIntentError::writeFailed(describe(error));
    return std::move(*read);
}

void IntentWriteCoordinator::verifyTaskLine(const QString &text, const TaskLocation &location)
{
    const QStringList lines = text.split(u'\n');
    // An index equal to the count is already past the end: "a\nb" splits into two lines, so 0 and
    // 1 pass and 2 is refused.
    if (location.lineIndex < 0 || location.lineIndex >= lines.size()) {
        throw TaskIntentError::taskDrifted(location.verificationDigest,
            u"<line "_s + QString::number(location.lineIndex) + u" no longer exists>"_s);
    }
    const QString &line = lines.at(location.lineIndex);
    // These steps must match the ones that made the location's digest; a change on one side alone
    // would make unchanged tasks look drifted.
    const QString digest = TaskIdentityStore::digest(
        TaskIdentityStore::verificationText(TaskIdentityStore::checkboxBody(line)));
    if (digest != location.verificationDigest)
        throw TaskIntentError::taskDrifted(location.verificationDigest, line);
}

IntentWriteCoordinator::Outcome IntentWriteCoordinator::apply(const QUrl &file,
    const ParserSettings &settings, const std::function<QString(const QString &)> &change,
    const std::function<void(const QString &)> &verify)
{
    const QString path = file.toLocalFile();
    SafeFileWriter::StableText current = readFile(file);
    if (verify)
        verify(current.text);
    // With a budget of three, conflicts on attempts 1 and 2 go round again and one on attempt 3
    // throws. Any other write error throws at once.
    for (int attempt = 1;; ++attempt) {
        const QString updated = transformed(change, current.text);
        // Compared with the latest text, so noChange is possible after a conflict too, when the
        // newer version already holds the change.
        if (Text::canonicalEquals(updated, current.text))
            return Outcome::noChange;
        if (m_beforeWrite)
            m_beforeWrite(path, attempt);
        SafeFileWriter::Error error;
        if (m_environment.noteFiles().write(updated, path, current.mtime, &error)) {
            // Parses the text just written instead of reading the file again. This still runs
            // inside the write queue's block, so no other edit on that queue can come between the
            // write and the reconcile.
            m_store.reconcile(file,
                ParseOutcome::parsed(
                    TaskParser::parse(updated, file, settings, m_environment.clock().context())));
            return Outcome::changed;
        }
        if (error.kind != SafeFileWriter::Error::Kind::Conflict || attempt == attemptBudget)
            throw TaskIntentError::writeFailed(describe(error));
        // The conflict carries the newer text and its stamp: no second read.
        current = { error.currentContent, error.currentMtime };
        // The line index is not adjusted to the newer text, so it must be proven again. If a line
        // was inserted above a task at index 4, the task is now at 5, and a different digest at 4
        // throws taskDrifted before the change is applied.
        if (verify)
            verify(current.text);
    }
}

IntentWriteCoordinator::Outcome IntentWriteCoordinator::write(const QUrl &file,
    const VaultContext &context, const std::function<QString(const QString &)> &change,
    const std::function<void(const QString &)> &verify)
{
    Q_ASSERT_X(!MainThread::isCurrent(), "IntentWriteCoordinator", "on the main thread");
    IntentAppState &app = m_environment.app();
    ParserSettings settings;
    // Copied before the queue is entered, since a block on the intents queue must not wait for the
    // main thread.
    MainThread::run([&] { settings = app.parserSettings(); });

    // Pending from here, so a quit waits for it like for the application's own edits.
    const QStringList notes { file.toLocalFile() };
    NoteWriteQueue &writes = m_environment.noteWrites();
    writes.beginWrite(notes);
    // Runs on each way out, exceptions included, so a failed write does not stay pending. On
    // success the note stays pending until the reparse has been asked for.
    const auto pending = qScopeGuard([&writes, &notes] { writes.endWrite(notes); });
    const Outcome outcome = m_environment.onQueue([&] {
        Outcome result = Outcome::noChange;
        // The application's own edits write on the note write queue: the read-change-write
        // runs there too, so neither can pass the other's conflict check.
        m_environment.withVaultAccess(context, [&] {
            // The write queue is always entered from inside the intents queue here. Code that took
            // them in the opposite order could deadlock with this.
            result = IntentEnvironment::syncOn(
                writes.queue(), [&] { return apply(file, settings, change, verify); });
        });
        return result;
    });
    // Done after the queue block has returned, so neither queue is held while waiting for the main
    // thread.
    if (outcome == Outcome::changed)
        MainThread::run([&] { app.reparse(file); });
    return outcome;
}

IntentWriteCoordinator::Outcome IntentWriteCoordinator::writeFile(
    const QUrl &file, const VaultContext &context, const Transform &transform)
{
    return write(file, context, transform, {});
}

IntentWriteCoordinator::Outcome IntentWriteCoordinator::writeTaskLine(const TaskLocation &location,
    const VaultContext &context, bool confirmed, const LineMutation &mutation)
{
    if (location.provenance == IdentityProvenance::fuzzy && !confirmed)
        throw TaskIntentError::taskNeedsConfirmation(QString());
    // The callbacks hold the location and the mutation by reference, which is enough because write
    // returns only after the queued work has ended. Both use the same line index, so the line
    // verified is the line passed to the mutation.
    return write(
        location.fileURL, context,
        [&](const QString &text) { return mutation(text, location.lineIndex); },
        [&](const QString &text) { verifyTaskLine(text, location); });
}

} // namespace Quorrel
