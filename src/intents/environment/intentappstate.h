#pragma once
// The application state as the actions see it: the selected vault, its notes with tasks, the
// selected task, where its daily notes live, detection settings and re-indexing, bringing the
// window forward, and the first-scan flag. Everything but the
// flag is read on the main thread only; the flag may be read and set from any thread.

#include <functional>
#include <optional>

#include <QList>
#include <QMetaObject>
#include <QUrl>

#include "model/parsersettings.h"
#include "model/taskref.h"
#include "vault/discovery/vault.h"
#include "vault/indexing/tasksbyfile.h"
#include "vault/obsidian/dailynoteresolver.h"

namespace Quorrel {

class IntentAppState {
public:
    virtual ~IntentAppState() = default;

    // Main thread.
    virtual std::optional<Vault> selectedVault() const = 0;
    // The notes of the selected vault that hold tasks, in the state's own order.
    virtual QList<QUrl> taskFileURLs() const = 0;
    // The tasks of those notes: a copy the caller may take to another thread.
    virtual TasksByFile tasksByFile() const = 0;
    // Makes the task the selected one (none: no selection).
    virtual void setSelectedTaskRef(const std::optional<TaskRef> &ref) = 0;
    // Brings the application and its main window to the front.
    virtual void activateApp() = 0;
    virtual ParserSettings parserSettings() const = 0;
    // Where the vault's daily notes live, as the application resolves it (its own override,
    // else Obsidian's settings, else the fallback), read afresh on every call.
    virtual DailyNoteResolver::Source dailyNoteSource(const Vault &vault) const = 0;
    // Asks the selected vault's indexer, when there is one, to read the note again.
    virtual void reparse(const QUrl &file) = 0;
    // Tells the desktop that a task was added, so it can suggest "Add Task" again; a failure
    // is only logged.
    virtual void donateCreateTask() = 0;

    // Any thread: at least one reconcile pass has finished since the vault was selected.
    virtual bool isInitialScanComplete() const = 0;
    virtual void setInitialScanComplete() = 0;
    // Calls `observer` on the main thread after every reconcile pass.
    virtual QMetaObject::Connection observeInitialScanDidComplete(std::function<void()> observer)
        = 0;
};

} // namespace Quorrel
