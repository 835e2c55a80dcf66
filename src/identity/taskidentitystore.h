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

#include "identity/freshtaskline.h"
#include "identity/identityrecord.h"
#include "identity/parseoutcome.h"
#include "identity/taskblockextent.h"
#include "identity/tasklocation.h"
#include "model/clock.h"
#include "model/taskitem.h"
#include "platform/fileerror.h"
#include "platform/serialqueue.h"
#include "vault/safefilewriter.h"
#include "vault/vault.h"

namespace Quorrel {

class TaskIdentityStore final {
public:
    using Record = IdentityRecord;

    // The bigram profile of a text. Characters are grapheme clusters; keys are in NFC, so
    // canonically equivalent spellings count as the same bigram.
    struct Bigrams {
        // Each distinct two-character string and how often it occurs; for a one-character
        // text the single key is that character.
        QHash<QString, int> counts;
        // Characters - 1; 1 for one character; 0 for the empty text.
        int total = 0;

        bool operator==(const Bigrams &) const = default;
    };

    // The content of the store file.
    struct Snapshot {
        static constexpr int currentVersion = 2;

        int version = currentVersion;
        QDateTime savedAt;
        QString launchID;
        QList<Record> records;

        bool operator==(const Snapshot &) const = default;

        // Compact UTF-8 JSON; the records are written in the order given.
        QByteArray toJson() const;
        // Strict: not JSON, a missing or mistyped key, a date in another form or any record
        // that does not decode fails the whole snapshot. The version is not checked here.
        static std::optional<Snapshot> fromJson(
            const QByteArray &data, JsonDecodeError *error = nullptr);
    };

    // Everything the lock guards.
    struct State {
        QHash<QString, Record> recordsByID;
        // For each vault-relative note path, the ids of its records in the order they were
        // added.
        QHash<QString, QStringList> idsByPath;
        // Both present or both absent; while absent both maps are empty.
        std::optional<QString> activeVaultID;
        // The vault folder with symbolic links resolved, then standardised.
        std::optional<QUrl> activeVaultRoot;
        // Its path components in NFC, resolved once per activation.
        QStringList activeRootParts;
        // How many records are live, kept up to date by every change of a record.
        qsizetype liveCount = 0;

        // What identity() needs of one note file met in this activation: its key, resolved
        // once (resolving touches the disk), and the note's live records, remade after any of
        // them changed, with the digest of the text last looked up on each line (lists ask
        // again and again, and hashing costs more than the rest of a lookup).
        struct LookupLine {
            QString id;
            int lineIndex = 0;
            QString verificationDigest;
            // The last raw text looked up on this line, and its verification digest.
            QString seenRawText;
            QString seenDigest;
        };
        struct NoteLookup {
            // None: the file is not inside the vault.
            std::optional<QString> key;
            bool isCurrent = false;
            QList<LookupLine> live;
        };
        QHash<QUrl, NoteLookup> lookupsByFile;
        // The files of lookupsByFile under each key.
        QHash<QString, QList<QUrl>> filesByKey;
        // How a note's path is spelt on disk, for the paths of idsByPath where that differs
        // from the key: keys are in NFC, but Linux keeps names byte for byte, so a note whose
        // name is stored decomposed can only be opened by its own spelling.
        QHash<QString, QString> diskPathsByPath;
        // The records changed since the last snapshot taken for saving.
        bool isDirty = false;
        // A delayed save is pending.
        bool flushScheduled = false;
        // Counts activations, so that a failed save is marked for retry only while the vault
        // it belonged to is still the active one.
        quint64 activation = 0;
        // The active vault's records are still being read: lock() waits until they are in.
        bool isLoading = false;
    };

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
    // Writes a whole file atomically; false (with the error) when it did not.
    using FileWriter
        = std::function<bool(const QString &path, const QByteArray &data, FileError *error)>;

    struct Options {
        // Empty: a fresh UUID in upper case.
        QString launchID;
        // None: the system clock. Must outlive the store.
        const Clock *clock = nullptr;
        // The folder of the store files. Unset: the program's "Identity" folder; empty: there
        // is no store file (nothing is loaded or saved).
        std::optional<QString> directory;
        // Unset: the flush queue's own delayed start.
        DelayedStart startDelayed;
        // Unset: AtomicWriter::write.
        FileWriter writeFile;
    };

    // What reconciling one note found.
    struct FileReconcile {
        // Every task line of the note (subtasks included), by line index, to the id it carries.
        QMap<int, QString> lineIDs;
        // The ids of the note's records that no current line continues, by line.
        QStringList missedIDs;
        // How many of the note's records a current line continues (1 for a deleted note).
        int claimedCount = 0;
        // A record was created or modified.
        bool changed = false;

        bool operator==(const FileReconcile &) const = default;
    };

    // The longest a reconcile of many notes holds the lock at a time.
    static constexpr qint64 maxLockHoldMs = 20;
    // A burst of changes is saved once, this long after its first change.
    static constexpr std::chrono::milliseconds flushDelay { 2000 };
    // Nearby matching is skipped for a note with more unassigned lines than this.
    static constexpr int maxNearbyCandidates = 200;
    // How far (in lines) a reworded task may have moved and still keep its id.
    static constexpr int maxNearbyDistance = 50;
    // Misses, and the time from the first of them, after which a record expires (the misses
    // must also span more than one run of the program).
    static constexpr int expiryMissCount = 3;
    static constexpr qint64 expiryAgeMs = 86'400'000;

    // The process-wide store, made on first use with the system clock.
    static TaskIdentityStore &shared();

    TaskIdentityStore();
    explicit TaskIdentityStore(Options options);
    ~TaskIdentityStore();
    Q_DISABLE_COPY_MOVE(TaskIdentityStore)

    // Makes the vault active and loads its records; nothing at all when it is already the
    // active one (even if its folder moved). Another active vault's changes are saved first.
    // Returns at once: the save and the load run on the flush queue, and until the records
    // are in, lock() waits for them and identity() answers none. Main thread.
    void activate(const Vault &vault);
    // Saves pending changes and forgets the active vault; waits for the save. Main thread.
    void deactivate();
    // Saves pending changes now, on the flush queue, and waits for it.
    void flushNow();
    // Marks the records changed and arranges a save flushDelay after the first change since
    // the last one was arranged. Takes the lock itself.
    void scheduleFlush();

    // Takes the lock, once the active vault's records are read.
    Locked lock();

    // Reconciles the notes of one indexing pass (changed notes parsed, removed ones deleted)
    // and counts the misses, unless more than half of the live records would miss at once.
    // Nothing when another vault became active while the notes' paths were resolved. Takes
    // the lock for the whole matching; call it without the lock.
    void reconcileAll(const QHash<QUrl, ParseOutcome> &outcomes);
    // Reconciles one note just written and counts its misses (no mass-loss guard). Returns
    // each task line's index with the id it carries; empty when no vault is active, the file
    // lies outside it, or another vault became active meanwhile. Call it without the lock.
    QMap<int, QString> reconcile(const QUrl &file, const ParseOutcome &outcome);
    // Decides which record each current task line of the note continues, gives the others new
    // ids and rewrites the note's id list; counts no miss. `relativePath` is the note's key
    // (relativePath() against the active root). Touches only recordsByID and idsByPath.
    static FileReconcile reconcileFile(
        Locked &locked, const QString &relativePath, const ParseOutcome &outcome);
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
    std::optional<FreshTaskLine> resolveFresh(
        const QString &id, std::optional<SafeFileWriter::Error> *error = nullptr);
    // Marks a fuzzy record exact once the user confirmed it, if its line still has
    // `verificationDigest`; anything else changes nothing. Call it without the lock.
    void confirmFuzzy(const QString &id, const QString &verificationDigest);

    // The line's text after its first "]" (the whole line without one), with spaces (only
    // U+0020) trimmed from both ends: a task line's raw text.
    static QString checkboxBody(const QString &line);
    // Leading spaces and tabs, each counting 1.
    static int leadingIndentWidth(const QString &line);
    // The task line at `index` with the deeper-indented lines after it, up to a blank line or
    // a line not indented deeper. An index outside the lines gives a block of that one index.
    static TaskBlockExtent blockExtent(const QStringList &lines, int index);

    QString launchID() const { return m_launchID; }
    const Clock &clock() const { return *m_clock; }
    SerialQueue &flushQueue() { return m_flushQueue; }

    // Where the vault's records are kept: "<folder>/<vault id, "/" -> "_">.identity.json".
    // None when there is no folder for store files. Creates nothing.
    std::optional<QString> storePath(const QString &vaultID) const;

    // The line's body with every run of white space made one space and the ends trimmed.
    static QString verificationText(const QString &text);
    // The text without dates, priority and recurrence, lower-cased, white space collapsed:
    // what stays the same when only a task's metadata changes.
    static QString identityNormalizedText(const QString &text);
    // The first 16 lower-case hex digits of SHA-256 over the text's UTF-8 bytes (not
    // normalised).
    static QString digest(const QString &text);
    // The file's path below the root, components in NFC joined by "/"; none when the file is
    // not strictly below the root. Symbolic links are resolved first (for a file that no
    // longer exists, in the deepest part of its path that does).
    static std::optional<QString> relativePath(const QUrl &file, const QUrl &root);
    static Bigrams makeBigrams(const QString &text);
    // The Dice coefficient of two profiles, 0 to 1; 0 when either has no bigram.
    static double diceSimilarity(const Bigrams &first, const Bigrams &second);
    // Similar enough to carry an id over: equal texts when the shorter has at most 3
    // characters, else a coefficient of 0.85 below 12 characters and 0.6 from 12.
    static bool isFuzzyMatch(const QString &firstText, const QString &secondText,
        const Bigrams &firstProfile, const Bigrams &secondProfile);
    // Pairs candidates with records of one digest, closest lines first (ties: the smaller
    // candidate position, then the smaller record position). Returns (candidate position,
    // record position) pairs in the order chosen.
    static QList<std::pair<int, int>> pairByClosestLine(QList<int> candidatePositions,
        QList<int> recordPositions, const QList<int> &candidateLines, const QList<Record> &records);

private:
    enum class SaveResult { written, nothingToWrite, failed };

    struct Candidate;
    // A note's path below the root: its key (components in NFC) and its spelling on disk.
    struct VaultPath {
        QString key;
        QString onDisk;
        // The file URL it was worked out from.
        QUrl file;
    };
    class PathResolver;
    static std::optional<VaultPath> vaultPath(
        const QUrl &file, const QStringList &rootParts, PathResolver *resolver = nullptr);
    static QStringList rootComponents(const QUrl &root);
    static void rememberDiskPath(State &state, const VaultPath &path);
    static QUrl noteURL(const QUrl &root, const QString &relativePath);
    // Records the file's key; its lookup is remade at its next use.
    static State::NoteLookup &rememberFile(
        State &state, const QUrl &file, const std::optional<QString> &key);
    // The records of the note changed: its files' lookups are remade at their next use.
    static void forgetLookups(State &state, const QString &key);
    // Remakes the lookup's live records when they changed.
    static void refreshLookup(const State &state, State::NoteLookup &lookup);
    static std::optional<QString> matchIdentity(
        const State::NoteLookup &lookup, const QString &wanted, int lineIndex);
    static void sortRecordsByLine(QList<Record> &records);

    // The records of one file, indexed.
    struct Loaded {
        QHash<QString, Record> recordsByID;
        QHash<QString, QStringList> idsByPath;
        qsizetype liveCount = 0;
    };
    static Loaded indexRecords(QList<Record> records);

    void acquire(bool waitForRecords);
    void release();

    // Runs on the flush queue.
    void flushOnQueue();
    QList<Record> loadRecords(const QString &vaultID) const;
    void setAside(const QString &path) const;
    SaveResult persist(
        const QList<Record> &records, const QString &vaultID, const QDateTime &savedAt) const;
    QDateTime saveTime() const;
    static void sortRecordsForSnapshot(QList<Record> &records);
    // Symbolic links resolved in the deepest part of the path that exists, the rest appended,
    // then standardised: a deleted note inside the vault still lies inside it.
    static QString resolvedPath(const QString &path);

    const QString m_launchID;
    const Clock *const m_clock;
    const std::optional<QString> m_directory;
    DelayedStart m_startDelayed;
    FileWriter m_writeFile;

    std::mutex m_mutex;
    // Signalled when an activation's records are in.
    std::condition_variable m_recordsLoaded;
    // Lets a misuse of the lock fail loudly in debug builds instead of dead-locking.
    std::atomic<std::thread::id> m_owner;
    State m_state;

    // Delayed saves hold it weakly, so one that fires after the store is gone does nothing.
    std::shared_ptr<int> m_alive;
    // Last, so it is destroyed first: work still queued runs while the rest is intact.
    SerialQueue m_flushQueue;
};

// The tasks in line order, each parent before its subtasks, appended to `result`.
void flattenTasks(const QList<TaskItem> &tasks, QList<TaskItem> &result);

} // namespace Quorrel
