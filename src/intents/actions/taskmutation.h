#pragma once
// The front half of every action that changes an existing task: find where the identity
// store places the task, read that line again, refuse a changed line, and ask the user to
// confirm a line the store only matched by similarity. Writes nothing. Off the main thread.

#include <QString>

#include "identity/freshtaskline.h"
#include "identity/tasklocation.h"
#include "intents/environment/vaultcontext.h"
#include "intents/runtime/intentconfirmation.h"

namespace Quorrel {

class IntentEnvironment;
class IntentSession;
class TaskIdentityStore;

class TaskMutation final {
public:
    TaskMutation() = delete;

    struct Resolved {
        TaskLocation location;
        FreshTaskLine fresh;
        VaultContext context;
        // Set once the user confirmed a fuzzy match in this run.
        bool confirmedFuzzy = false;

        bool operator==(const Resolved &) const = default;
    };

    static constexpr QStringView changedNote
        = u"(This task changed since your Shortcut last saw it.)";

    // The task's line read again from its note, inside the vault's access: what opening and
    // changing a task start from. Throws taskNotFound when the task is gone; an error of the
    // folder access or of reading the note passes on. Never on the intents queue itself.
    static FreshTaskLine readAgain(const QString &taskId, const VaultContext &context,
        TaskIdentityStore &store, IntentEnvironment &environment);
    // Throws taskNotFound or taskDrifted; an error of the folder access or of reading the
    // note passes on. Never on the intents queue itself.
    static Resolved resolve(const QString &taskId, const VaultContext &context,
        TaskIdentityStore &store, IntentEnvironment &environment);

    // "<action words> “<checkbox body>” in <file name>? (This task changed …)"
    static QString confirmationDialog(
        const QString &rawLine, const QString &actionWords, const QString &fileName);
    static IntentConfirmation confirmation(const QString &dialog);
    // Returns when the user accepts; throws IntentCancelled when they decline.
    static void confirmFuzzyMatch(IntentSession &session, const QString &rawLine,
        const QString &actionWords, const QString &fileName);

    // resolve(); for an unconfirmed fuzzy match, confirmFuzzyMatch() and then the store's
    // record of the confirmation.
    static Resolved resolveConfirmed(IntentSession &session, const QString &taskId,
        const VaultContext &context, TaskIdentityStore &store, IntentEnvironment &environment,
        const QString &actionWords);
};

} // namespace Quorrel
