#pragma once
// The one path by which actions change a note: read it, apply a pure text transform, write
// only when the file is still the version read (re-applying the transform to the newer text
// up to three attempts), then reconcile the note's identities and have the indexer read it
// again. A change of one task line is first proven by digest to be the task meant. Call it
// off the main thread: the file work runs as one block on the intents queue, its read and
// write on the process's note write queue.

#include <functional>

#include <QString>
#include <QUrl>

#include "identity/tasklocation.h"
#include "intents/environment/vaultcontext.h"
#include "model/parsersettings.h"
#include "vault/writing/safefilewriter.h"

namespace Quorrel {

class IntentEnvironment;
class TaskIdentityStore;

class IntentWriteCoordinator final {
public:
    enum class Outcome { changed, noChange };

    // The note's whole text to its new whole text; may throw.
    using Transform = std::function<QString(const QString &text)>;
    // The note's whole text and the task's zero-based line to the new whole text; may throw.
    using LineMutation = std::function<QString(const QString &text, int lineIndex)>;

    static constexpr int attemptBudget = 3;
    static constexpr QStringView conflictText
        = u"The file kept changing while saving. No change was made.";

    IntentWriteCoordinator(IntentEnvironment &environment, TaskIdentityStore &store);
    Q_DISABLE_COPY_MOVE(IntentWriteCoordinator)

    // Throws TaskIntentError (fileNotFound, writeFailed) or the folder access's error.
    Outcome writeFile(const QUrl &file, const VaultContext &context, const Transform &transform);
    // A fuzzy location needs `confirmed`, else taskNeedsConfirmation before anything is read.
    // Throws as writeFile, and taskDrifted when the line is no longer the task.
    Outcome writeTaskLine(const TaskLocation &location, const VaultContext &context, bool confirmed,
        const LineMutation &mutation);

    // The note's text and the stamp of exactly that text.
    SafeFileWriter::StableText readFile(const QUrl &file) const;
    // Throws taskDrifted unless the line at the location still has its verification digest
    // (runs of white space count as one space).
    static void verifyTaskLine(const QString &text, const TaskLocation &location);

    // For tests: runs before every write attempt (1, 2, 3) with the note's path, so a test
    // can change the note between the read and the write.
    void setBeforeWriteHookForTesting(std::function<void(const QString &path, int attempt)> hook);

private:
    // Applies `change` to the current text and writes, re-applying it after each conflict;
    // `verify` runs on the text read and on every newer text a conflict brings.
    Outcome apply(const QUrl &file, const ParserSettings &settings,
        const std::function<QString(const QString &)> &change,
        const std::function<void(const QString &)> &verify);
    Outcome write(const QUrl &file, const VaultContext &context,
        const std::function<QString(const QString &)> &change,
        const std::function<void(const QString &)> &verify);

    IntentEnvironment &m_environment;
    TaskIdentityStore &m_store;
    std::function<void(const QString &, int)> m_beforeWrite;
};

} // namespace Quorrel
