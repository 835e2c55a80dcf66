#pragma once
// Gives every task line of the selected vault a stable id that survives edits and restarts,
// kept in one JSON file per vault. Any thread: the state is guarded by one (non-re-entrant)
// lock; saves run on the serial queue "com.pellwick.quorrel.identity.flush".

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "identity/filereconciler.h"
#include "identity/freshtaskline.h"
#include "identity/identityrecord.h"
#include "identity/identitysnapshot.h"
#include "identity/identitystorefile.h"
#include "identity/identitystorestate.h"
#include "identity/identitytext.h"
#include "identity/notepathresolver.h"
#include "identity/packedlineidsbyfile.h"
#include "identity/parseoutcome.h"
#include "identity/taskblockextent.h"
#include "identity/tasklocation.h"
#include "model/clock.h"
#include "model/taskitem.h"
#include "platform/files/fileerror.h"
#include "platform/threads/serialqueue.h"
#include "vault/discovery/vault.h"
#include "vault/writing/safefilewriter.h"

namespace Quorrel {

class TaskIdentityStore final {
public:
    using Record = IdentityRecord;

    using Snapshot = IdentitySnapshot;
    using State = IdentityStoreState;
    using FileReconcile = FileReconciler::Result;

    // The state under the lock. While one is alive every other operation of the store waits,
    // so call none of them from the thread that holds it (the lock is not re-entrant), except
    // those that take this guard as their proof of the lock.
    class Locked final {
    public:
        const State &state() const { return *m_state; }

    private:
        friend class TaskIdentityStore;
        Locked(TaskIdentityStore &store, bool waitForRecords);
        State &mutableState() { return *m_state; }

        struct Release {
            void operator()(TaskIdentityStore *store) const;
        };
        std::unique_ptr<TaskIdentityStore, Release> m_store;
        State *m_state;
    };

    // Starts `work` once `delay` has passed; `work` may then run on any thread.
    using DelayedStart
        = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;
    using FileWriter = IdentityStoreFile::FileWriter;

    struct Options {
        // Empty: a fresh UUID in upper case.
        QString launchID;
        // The folder of the store files. Unset: the program's "Identity" folder; empty: there
        // is no store file (nothing is loaded or saved).
        std::optional<QString> directory;
        // Unset: the flush queue's own delayed start.
        DelayedStart startDelayed;
        // Unset: AtomicWriter::write.
        FileWriter writeFile;
        // Whose idle threads help encode a large save. None: the saving thread alone. Must
        // outlive the store.
        QThreadPool *encodeHelpers = nullptr;
    };

    // The longest a reconcile of many notes holds the lock at a time.
    static constexpr qint64 maxLockHoldMs = 20;
    // A burst of changes is saved once, this long after its first change.
    static constexpr std::chrono::milliseconds flushDelay { 2000 };
    // Misses, and the time from the first of them, after which a record expires (the misses
    // must also span more than one run of the program).
    static constexpr int expiryMissCount = 3;
    static constexpr qint64 expiryAgeMs = 86'400'000;

    // `clock` must outlive the store.
    explicit TaskIdentityStore(const Clock &clock);
    TaskIdentityStore(const Clock &clock, Options options);
    ~TaskIdentityStore();
    Q_DISABLE_COPY_MOVE(TaskIdentityStore)

    // When an activation reads the vault's records: at once, or once releaseLoad() lets it.
    enum class Load : quint8 { now, held };
    // Makes the vault active and loads its records; nothing at all when it is already the
    // active one (even if its folder moved). Another active vault's changes are saved first.
    // Returns at once: the save and the load run on the flush queue, and until the records
    // are in, lock() waits for them and identity() answers none. A held load waits for
    // releaseLoad(), or for whatever needs the records first: lock(), another activation,
    // deactivate(), flushNow(). Main thread.
    void activate(const Vault &vault, Load load = Load::now);
    // Lets a held load begin. Any thread.
    void releaseLoad();
    // Saves pending changes and forgets the active vault; waits for the save. Main thread.
    void deactivate();
    // Saves pending changes now, on the flush queue, and waits for it.
    void flushNow();
    // Marks the records changed and arranges a save flushDelay after the first change since
    // the last one was arranged. Takes the lock itself.
    void scheduleFlush();

    // Takes the lock, once the active vault's records are read.
    Locked lock();

    // The ids the task lines of each note carry, by line index, by the note's file URL.
    using LineIDsByFile = PackedLineIDsByFile;
    // Reconciles the notes of one indexing pass (changed notes parsed, removed ones deleted)
    // and counts the misses, unless more than half of the live records would miss at once.
    // Nothing when another vault became active while the notes' paths were resolved. Takes
    // the lock for the whole matching; call it without the lock. `lineIDs`, when given,
    // receives the ids of the parsed notes' lines as reconciled, which spares a caller that
    // needs every line's id a lookup per task.
    void reconcileAll(const QHash<QUrl, ParseOutcome> &outcomes, LineIDsByFile *lineIDs = nullptr);
    // Reconciles one note just written and counts its misses (no mass-loss guard). Returns
    // each task line's index with the id it carries; empty when no vault is active, the file
    // lies outside it, or another vault became active meanwhile. Call it without the lock.
    QMap<int, QString> reconcile(const QUrl &file, const ParseOutcome &outcome);
    // Decides which record each current task line of the note continues, gives the others new
    // ids and rewrites the note's id list; counts no miss. `relativePath` is the note's key
    // (relativePath() against the active root). Touches only the records.
    static FileReconcile reconcileFile(
        Locked &locked, const QString &relativePath, const ParseOutcome &outcome)
    {
        return FileReconciler::reconcile(locked.mutableState(), relativePath, outcome);
    }
    // Counts one miss for each id and removes the records that stayed missing long enough.
    void applyMisses(Locked &locked, const QStringList &ids) const;

    // The id of a parsed task: the live record of its note on its line with its verification
    // digest, else the only live record of the note with that digest. Takes the lock itself.
    std::optional<QString> identity(const TaskItem &task);
    // Where the live record `id` says its task is. Needs the lock's guard, so a caller cannot
    // call it without the lock, nor dead-lock by taking the lock a second time.
    static std::optional<TaskLocation> location(const Locked &locked, const QString &id);
    // Reads the task's line from its note now and says whether it drifted from the record.
    // None when the id is not located, the note is gone or too short; then `error` (when
    // given) is reset, unless reading the note failed: then it holds readStable's error.
    // Reads without the lock; call it without the lock.
    std::optional<FreshTaskLine> resolveFresh(const SafeFileWriter &files, const QString &id,
        std::optional<SafeFileWriter::Error> *error = nullptr);
    // Marks a fuzzy record exact once the user confirmed it, if its line still has
    // `verificationDigest`; anything else changes nothing. Call it without the lock.
    void confirmFuzzy(const QString &id, const QString &verificationDigest);

    // The identity texts and note paths that callers outside the store use, as IdentityText
    // and NotePathResolver give them.
    static QString checkboxBody(const QString &line) { return IdentityText::checkboxBody(line); }
    static QString verificationText(const QString &text)
    {
        return IdentityText::verificationText(text);
    }
    static QString digest(const QString &text) { return IdentityText::digest(text); }
    static std::optional<QString> relativePath(const QUrl &file, const QUrl &root)
    {
        return NotePathResolver::relativePath(file, root);
    }

    QString launchID() const { return m_launchID; }
    const Clock &clock() const { return *m_clock; }
    SerialQueue &flushQueue() { return m_flushQueue; }

    // Where the vault's records are kept: "<folder>/<vault id, "/" -> "_">.identity.json".
    // None when there is no folder for store files. Creates nothing.
    std::optional<QString> storePath(const QString &vaultID) const { return m_file.path(vaultID); }

private:
    void acquire(bool waitForRecords);
    void release();
    // Call with m_mutex held.
    void releaseLoadLocked();

    // Run on the flush queue.
    void flushOnQueue();
    // Writes the records; when that fails they are kept until the vault is active again.
    void save(IdentityRecordTable records, const QString &vaultID);

    const QString m_launchID;
    const Clock *const m_clock;
    const IdentityStoreFile m_file;
    DelayedStart m_startDelayed;

    std::mutex m_mutex;
    // Signalled when an activation's records are in.
    std::condition_variable m_recordsLoaded;
    // An activation's load waits on the flush queue while this is set; guarded by m_mutex.
    bool m_loadHeld = false;
    std::condition_variable m_loadReleased;
    // Lets a misuse of the lock fail loudly in debug builds instead of dead-locking.
    std::atomic<std::thread::id> m_owner;
    State m_state;
    // Records whose save failed after their vault stopped being the active one, by vault id:
    // its next activation starts from them rather than the older file. Flush queue only.
    QHash<QString, IdentityRecordTable> m_unsaved;

    // Delayed saves hold it weakly, so one that fires after the store is gone does nothing.
    std::shared_ptr<int> m_alive;
    // Last, so it is destroyed first: work still queued runs while the rest is intact.
    SerialQueue m_flushQueue;
};

// The tasks in line order, each parent before its subtasks, appended to `result`.
void flattenTasks(const QList<TaskItem> &tasks, QList<TaskItem> &result);

} // namespace Quorrel
