/*
 * Decides whether the line a task id leads to may be changed, and hands the findings on as a
 * Resolved. resolve() takes the recorded location, reads the line again and judges its drift;
 * resolveConfirmed() adds the question for a fuzzy match, the step that needs the session. Failure
 * and refusal are exceptions, so a caller of resolveConfirmed() that gets a result can go on to
 * the write.
 */
#include "intents/actions/taskmutation.h"

#include <stdexcept>

#include "identity/taskidentitystore.h"
#include "intents/environment/intentenvironment.h"
#include "intents/runtime/intentsession.h"
#include "intents/runtime/taskintenterror.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

FreshTaskLine TaskMutation::readAgain(const QString &taskId, const VaultContext &context,
    TaskIdentityStore &store, IntentEnvironment &environment)
{
    // On the actions' queue, so that no other action's write is half done while the note is
    // read.
    const std::optional<FreshTaskLine> fresh = environment.onQueue([&] {
        std::optional<FreshTaskLine> line;
        environment.withVaultAccess(context, [&] {
            std::optional<SafeFileWriter::Error> error;
            // There are two ways to fail. A set error means that reading went wrong, and its
            // description is passed on in an exception; an empty line without an error means that
            // the task was not found, which is reported once the queue has returned.
            line = store.resolveFresh(environment.noteFiles(), taskId, &error);
            if (error)
                throw std::runtime_error(error->ioError.description().toStdString());
        });
        return line;
    });
    if (!fresh)
        throw TaskIntentError::taskNotFound();
    return *fresh;
}

TaskMutation::Resolved TaskMutation::resolve(const QString &taskId, const VaultContext &context,
    TaskIdentityStore &store, IntentEnvironment &environment)
{
    std::optional<TaskLocation> location;
    {
        // The lock ends with this block, before readAgain() uses the same store from the actions'
        // queue. Held across that wait, it could leave the two waiting for each other.
        const TaskIdentityStore::Locked locked = store.lock();
        location = TaskIdentityStore::location(locked, taskId);
    }
    if (!location)
        throw TaskIntentError::taskNotFound();

    const FreshTaskLine fresh = readAgain(taskId, context, store, environment);
    // Only changed content is refused here. An unconfirmed fuzzy match passes with confirmedFuzzy
    // still false, so whoever calls resolve() directly has to look at the drift reason before
    // writing.
    if (fresh.driftReason.kind == FreshTaskLine::DriftReason::Kind::contentChanged) {
        throw TaskIntentError::taskDrifted(
            location->verificationDigest, TaskIdentityStore::checkboxBody(fresh.rawLine));
    }
    // Before the note is reconciled in this run the store knows only its key, whose spelling
    // a note named otherwise on disk (decomposed) does not have: the line was read where the
    // note really is, and the write goes there too.
    location->fileURL = fresh.fileURL;
    return { *location, fresh, context, false };
}

QString TaskMutation::confirmationDialog(
    const QString &rawLine, const QString &actionWords, const QString &fileName)
{
    return actionWords + u" “"_s + TaskIdentityStore::checkboxBody(rawLine) + u"” in "_s + fileName
        + u"? "_s + changedNote;
}

IntentConfirmation TaskMutation::confirmation(const QString &dialog)
{
    return { dialog, u"Confirm"_s, { u"Yes"_s, u"Go ahead"_s }, u"Cancel"_s, { u"No"_s, u"Stop"_s },
        false };
}

void TaskMutation::confirmFuzzyMatch(IntentSession &session, const QString &rawLine,
    const QString &actionWords, const QString &fileName)
{
    session.requestConfirmation(confirmation(confirmationDialog(rawLine, actionWords, fileName)));
}

TaskMutation::Resolved TaskMutation::resolveConfirmed(IntentSession &session, const QString &taskId,
    const VaultContext &context, TaskIdentityStore &store, IntentEnvironment &environment,
    const QString &actionWords)
{
    Resolved resolved = resolve(taskId, context, store, environment);
    if (resolved.fresh.driftReason.kind
        == FreshTaskLine::DriftReason::Kind::unconfirmedFuzzyMatch) {
        // Declining throws, so the steps below run only after the user accepts. Recording the
        // match before asking would leave a declined guess stored as confirmed.
        confirmFuzzyMatch(
            session, resolved.fresh.rawLine, actionWords, resolved.fresh.fileURL.fileName());
        // The digest is the one the store held before the question, not one taken from the line
        // found now.
        store.confirmFuzzy(taskId, resolved.location.verificationDigest);
        // The drift reason in fresh still says unconfirmed, so this flag is what tells the write
        // that the user agreed.
        resolved.confirmedFuzzy = true;
    }
    return resolved;
}

} // namespace Quorrel
