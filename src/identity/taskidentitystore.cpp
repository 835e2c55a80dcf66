#include "identity/taskidentitystore.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <QElapsedTimer>
#include <QUuid>

#include "model/text.h"
#include "platform/files/posixfile.h"
#include "platform/logging/log.h"
#include "platform/threads/mainthread.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const Log &storeLog()
{
    static const Log log(u"TaskIdentityStore");
    return log;
}

// One record per task line: the tasks and, below them, their subtasks.
template <typename Tasks> qsizetype taskLineCount(const Tasks &tasks)
{
    qsizetype count = 0;
    for (const TaskItem &task : tasks)
        count += 1 + taskLineCount(task.subtasks);
    return count;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The lock

TaskIdentityStore::Locked::Locked(TaskIdentityStore &store, bool waitForRecords)
    : m_store(&store)
    , m_state(&store.m_state)
{
    store.acquire(waitForRecords);
}

void TaskIdentityStore::Locked::Release::operator()(TaskIdentityStore *store) const
{
    store->release();
}

void TaskIdentityStore::acquire(bool waitForRecords)
{
    Q_ASSERT_X(m_owner.load() != std::this_thread::get_id(), "TaskIdentityStore",
        "the store's lock is not re-entrant");
    std::unique_lock guard(m_mutex);
    if (waitForRecords) {
        releaseLoadLocked();
        m_recordsLoaded.wait(guard, [this] { return !m_state.isLoading; });
    }
    guard.release();
    m_owner.store(std::this_thread::get_id());
}

void TaskIdentityStore::release()
{
    m_owner.store(std::thread::id());
    m_mutex.unlock();
}

void TaskIdentityStore::releaseLoadLocked()
{
    if (std::exchange(m_loadHeld, false))
        m_loadReleased.notify_all();
}

void TaskIdentityStore::releaseLoad()
{
    std::lock_guard guard(m_mutex);
    releaseLoadLocked();
}

TaskIdentityStore::Locked TaskIdentityStore::lock()
{
    return Locked(*this, true);
}

// ---------------------------------------------------------------------------------------
// Life cycle

TaskIdentityStore::TaskIdentityStore(const Clock &clock)
    : TaskIdentityStore(clock, Options {})
{
}

TaskIdentityStore::TaskIdentityStore(const Clock &clock, Options options)
    : m_launchID(options.launchID.isEmpty()
            ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
            : options.launchID)
    , m_clock(&clock)
    , m_file(std::move(options.directory), *m_clock, m_launchID, std::move(options.writeFile),
          options.encodeHelpers)
    , m_startDelayed(std::move(options.startDelayed))
    , m_alive(std::make_shared<int>(0))
    , m_flushQueue(u"com.pellwick.quorrel.identity.flush"_s, SerialQueue::Priority::background)
{
    if (!m_startDelayed) {
        m_startDelayed = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            m_flushQueue.asyncAfter(delay, std::move(work));
        };
    }
}

TaskIdentityStore::~TaskIdentityStore()
{
    // A load still held would keep the flush queue from winding down.
    releaseLoad();
    m_alive.reset();
}

void TaskIdentityStore::activate(const Vault &vault, Load load)
{
    const QString vaultID = vault.id;
    const QUrl root = QUrl::fromLocalFile(NotePathResolver::resolvedPath(vault.path.toLocalFile()));
    const QStringList rootParts = NotePathResolver::rootComponents(root);

    // The switch itself is quick; the previous vault's save and this one's load run on the
    // flush queue, the save first, so the main thread never waits for either.
    std::optional<std::pair<IdentityRecordTable, QString>> previous;
    quint64 activation = 0;
    State old;
    {
        Locked locked = lock();
        State &state = locked.mutableState();
        if (state.activeVaultID == vaultID)
            return;
        if (state.activeVaultID && state.isDirty)
            previous.emplace(state.records, *state.activeVaultID);
        // Freed after the lock is let go: a large vault's maps take a while to free.
        old = std::exchange(state, State {});
        state.activeVaultID = vaultID;
        state.activeVaultRoot = root;
        state.activeRootParts = rootParts;
        state.flushScheduled = old.flushScheduled;
        state.activation = activation = old.activation + 1;
        state.isLoading = true;
        // An earlier activation's load, still held, then waits for this one's release.
        m_loadHeld = load == Load::held;
    }
    old = State {};

    m_flushQueue.async([this, previous = std::move(previous), vaultID, activation]() mutable {
        if (previous) {
            save(std::move(previous->first), previous->second);
            previous.reset();
        }
        const auto unsaved = m_unsaved.find(vaultID);
        const bool restored = unsaved != m_unsaved.end();
        IdentityRecordTable records;
        if (restored) {
            records = std::move(*unsaved);
            m_unsaved.erase(unsaved);
        } else {
            std::unique_lock guard(m_mutex);
            m_loadReleased.wait(guard, [this] { return !m_loadHeld; });
            guard.unlock();
            records = m_file.load(vaultID);
        }
        const qsizetype liveCount = records.countLive();
        storeLog().info(
            u"Activated identity store for vault %1 with %2 records", vaultID, records.size());
        {
            Locked locked(*this, false);
            State &state = locked.mutableState();
            // Another activation since has its own load under way.
            if (state.activation == activation) {
                std::swap(state.records, records);
                state.liveCount = liveCount;
                state.isLoading = false;
            }
        }
        m_recordsLoaded.notify_all();
        // They are newer than the file, which still has to be written.
        if (restored)
            scheduleFlush();
    });
}

void TaskIdentityStore::deactivate()
{
    // On the flush queue, so this last save cannot be overtaken by an older delayed one; the
    // snapshot and the clearing happen in one hold of the lock, so no change falls between.
    // A large vault's maps take longer to free than the save takes (most of a quit): they go
    // on the queue after this returns, while the caller winds down its own.
    auto released = std::make_shared<State>();
    // A held load is ahead of this on the queue: it goes now, not at a release that may never
    // come.
    releaseLoad();
    m_flushQueue.sync([this, released] {
        std::optional<std::pair<IdentityRecordTable, QString>> pending;
        {
            Locked locked = lock();
            State &state = locked.mutableState();
            if (!state.activeVaultID)
                return;
            if (state.isDirty)
                pending.emplace(state.records, *state.activeVaultID);
            State &old = *released;
            old.records = std::exchange(state.records, {});
            old.lookupsByFile = std::exchange(state.lookupsByFile, {});
            old.fileByKey = std::exchange(state.fileByKey, {});
            old.moreFilesByKey = std::exchange(state.moreFilesByKey, {});
            old.diskPathsByPath = std::exchange(state.diskPathsByPath, {});
            state.activeVaultID.reset();
            state.activeVaultRoot.reset();
            state.activeRootParts.clear();
            state.liveCount = 0;
            state.isDirty = false;
        }
        if (pending)
            save(std::move(pending->first), pending->second);
    });
    m_flushQueue.async([released = std::move(released)]() mutable { released.reset(); });
}

void TaskIdentityStore::flushNow()
{
    releaseLoad();
    m_flushQueue.sync([this] { flushOnQueue(); });
}

void TaskIdentityStore::flushOnQueue()
{
    IdentityRecordTable records;
    QString vaultID;
    quint64 activation = 0;
    {
        Locked locked = lock();
        State &state = locked.mutableState();
        if (!state.activeVaultID || !state.isDirty)
            return;
        records = state.records;
        vaultID = *state.activeVaultID;
        activation = state.activation;
        state.isDirty = false;
    }
    // Sorted and written without the lock: at a large vault sorting alone takes longer than a
    // lookup may wait.
    if (m_file.save(records, vaultID) != IdentityStoreFile::SaveResult::failed)
        return;
    // Not forgotten: the next save (a later change's, or the one at quit) tries again.
    Locked locked = lock();
    State &state = locked.mutableState();
    if (state.activeVaultID && state.activation == activation)
        state.isDirty = true;
    else
        m_unsaved.insert(vaultID, std::move(records));
}

void TaskIdentityStore::save(IdentityRecordTable records, const QString &vaultID)
{
    if (m_file.save(records, vaultID) == IdentityStoreFile::SaveResult::failed)
        m_unsaved.insert(vaultID, std::move(records));
}

void TaskIdentityStore::scheduleFlush()
{
    {
        Locked locked = lock();
        State &state = locked.mutableState();
        state.isDirty = true;
        if (state.flushScheduled)
            return;
        state.flushScheduled = true;
    }
    const std::weak_ptr<int> alive = m_alive;
    m_startDelayed(flushDelay, [this, alive] {
        const auto keep = alive.lock();
        if (!keep)
            return;
        {
            Locked locked = lock();
            locked.mutableState().flushScheduled = false;
        }
        flushNow();
    });
}

void TaskIdentityStore::reconcileAll(
    const QHash<QUrl, ParseOutcome> &outcomes, LineIDsByFile *lineIDs)
{
    QStringList rootParts;
    quint64 activation = 0;
    {
        const Locked locked = lock();
        if (!locked.state().activeVaultRoot)
            return;
        rootParts = locked.state().activeRootParts;
        activation = locked.state().activation;
    }
    // Resolving links touches the disk once per note, so it happens without the lock, which
    // lookups from the main thread would otherwise wait for.
    NotePathResolver resolver;
    QList<std::pair<NotePathResolver::NotePath, const ParseOutcome *>> notes;
    notes.reserve(outcomes.size());
    if (lineIDs)
        lineIDs->reserve(lineIDs->size() + outcomes.size());
    for (auto entry = outcomes.cbegin(); entry != outcomes.cend(); ++entry) {
        if (auto path = resolver.resolve(entry.key(), rootParts))
            notes.append({ std::move(*path), &entry.value() });
        else
            storeLog().error(u"Skipping out-of-vault file in reconcileAll: %1", entry.key().path());
    }

    bool changed = false;
    bool missesApplied = false;
    {
        std::optional<Locked> held(lock());
        // The paths were worked out against the vault active then; another one (or the same
        // one activated anew) has different maps.
        const auto stillActive = [&held, activation] {
            const State &state = held->state();
            return state.activeVaultRoot && state.activation == activation;
        };
        if (!stillActive())
            return;
        // A first pass over a vault adds a record per task line: room for them all at once,
        // not a table grown by doubling and left up to half empty for the whole run. A few
        // new notes still grow it by doubling, not by a copy of the whole table each.
        qsizetype unknownLines = 0;
        for (const auto &[path, outcome] : std::as_const(notes)) {
            if (outcome->kind == ParseOutcome::Kind::parsed
                && !held->state().records.hasNote(path.key))
                unknownLines += taskLineCount(outcome->tasks);
        }
        if (const qsizetype wanted = held->state().records.size() + unknownLines;
            wanted > held->state().records.capacity()) {
            IdentityRecordTable &records = held->mutableState().records;
            records.reserve(std::max(wanted, 2 * records.capacity()));
        }
        QElapsedTimer holding;
        holding.start();
        QStringList pooledMisses;
        for (const auto &[path, outcome] : std::as_const(notes)) {
            // A whole vault takes a second; lookups from the main thread must not wait that
            // long, so the lock is let go now and then between notes.
            if (holding.elapsed() >= maxLockHoldMs) {
                held.reset();
                held.emplace(lock());
                if (!stillActive())
                    return;
                holding.restart();
            }
            Locked &locked = *held;
            State &state = locked.mutableState();
            // Kept as one text by the records and the lookups alike.
            const QString key = state.records.sharedPath(path.key);
            FileReconcile file = reconcileFile(locked, key, *outcome);
            if (lineIDs && outcome->kind == ParseOutcome::Kind::parsed)
                lineIDs->insert(path.file, file.lineIDs);
            // The file's key is known now, which spares a lookup the disk; its lines are made
            // at its first lookup: a line per task of the vault, kept for the whole run,
            // mostly for notes nothing ever looks up.
            state.rememberFile(path.file, key);
            if (outcome->kind != ParseOutcome::Kind::deleted)
                state.rememberDiskPath(path);
            // A note none of whose records was found was rewritten, not emptied by accident:
            // its old records do not miss. A deleted note reports one claim, so they do.
            if (file.claimedCount >= 1)
                pooledMisses.append(file.missedIDs);
            changed = changed || file.changed;
        }
        // Counted after the pass's matches: new and re-matched records are live, and so are
        // the ones about to miss.
        const qsizetype live = held->state().liveCount;
        if (!pooledMisses.isEmpty()) {
            if (live == 0 || double(pooledMisses.size()) / double(live) <= 0.5) {
                applyMisses(*held, pooledMisses);
                missesApplied = true;
            } else {
                // Half the vault vanishing at once is far more likely a sync or mount glitch
                // than the user's doing; counting it would start expiring every id.
                storeLog().error(u"Mass-loss guard tripped: %1 of %2 records would miss. "
                                 u"Discarding all increments.",
                    pooledMisses.size(), qint64(live));
            }
        }
    }
    if (changed || missesApplied)
        scheduleFlush();
}

QMap<int, QString> TaskIdentityStore::reconcile(const QUrl &file, const ParseOutcome &outcome)
{
    QStringList rootParts;
    quint64 activation = 0;
    {
        const Locked locked = lock();
        if (!locked.state().activeVaultRoot)
            return {};
        rootParts = locked.state().activeRootParts;
        activation = locked.state().activation;
    }
    // Resolving links touches the disk, so it happens without the lock.
    const auto path = NotePathResolver::notePath(file, rootParts);
    if (!path) {
        storeLog().error(u"Refusing to reconcile a file outside the vault root: %1", file.path());
        return {};
    }

    FileReconcile result;
    {
        Locked locked = lock();
        State &state = locked.mutableState();
        // The path was worked out against the vault active then; another one (or the same
        // one activated anew) has different maps.
        if (!state.activeVaultRoot || state.activation != activation)
            return {};
        result = reconcileFile(locked, path->key, outcome);
        state.refreshLookup(state.rememberFile(file, path->key));
        if (outcome.kind != ParseOutcome::Kind::deleted)
            state.rememberDiskPath(*path);
        if (!result.missedIDs.isEmpty() && result.claimedCount > 0)
            applyMisses(locked, result.missedIDs);
    }
    if (result.changed || !result.missedIDs.isEmpty())
        scheduleFlush();
    return result.lineIDs;
}

void TaskIdentityStore::applyMisses(Locked &locked, const QStringList &ids) const
{
    Q_ASSERT_X(locked.m_store.get() == this, "TaskIdentityStore::applyMisses",
        "the guard belongs to another store");
    State &state = locked.mutableState();
    const QDateTime now = m_clock->now();
    QStringList expired;
    for (const QString &id : ids) {
        std::optional<Record> found = state.records.find(id);
        if (!found)
            continue;
        Record &record = *found;
        if (record.isLive()) {
            --state.liveCount;
            state.forgetLookups(record.relativePath);
        }
        ++record.missCount;
        if (!record.firstMissAt) {
            record.firstMissAt = now;
            record.firstMissLaunchID = m_launchID;
        }
        record.lastMissAt = now;
        // A task gone for a while within one run may just be cut and not yet pasted; only
        // misses that also span a restart and a day are taken as the task being gone.
        if (record.missCount >= expiryMissCount && record.firstMissLaunchID
            && *record.firstMissLaunchID != m_launchID
            && record.firstMissAt->msecsTo(*record.lastMissAt) >= expiryAgeMs)
            expired.append(id);
        state.records.insert(record);
    }
    for (const QString &id : std::as_const(expired))
        state.removeRecord(id);
}

// ---------------------------------------------------------------------------------------
// ---------------------------------------------------------------------------------------
// Locating tasks, drift and confirmation

std::optional<QString> TaskIdentityStore::identity(const TaskItem &task)
{
    const quint64 rawTextHash = State::rawTextHash(task.rawText);
    QStringList rootParts;
    quint64 activation = 0;
    std::optional<QString> key;
    bool resolved = false;
    {
        // On the main thread, answers at once while the records are read: the lists ask there.
        Locked locked(*this, !MainThread::isCurrent());
        State &state = locked.mutableState();
        if (!state.activeVaultRoot || state.isLoading)
            return std::nullopt;
        activation = state.activation;
        const auto found = state.lookupsByFile.find(task.sourceFile);
        if (found == state.lookupsByFile.end()) {
            rootParts = state.activeRootParts;
        } else if (!found->key) {
            return std::nullopt;
        } else {
            state.refreshLookup(*found);
            for (const State::LookupLine &line : std::as_const(found->live)) {
                if (line.lineIndex == task.lineIndex && line.hasSeen
                    && line.seenRawTextHash == rawTextHash)
                    return State::matchIdentity(*found, line.seenDigest, task.lineIndex);
            }
            key = found->key;
            resolved = true;
        }
    }
    // Without the lock: resolving touches the disk, and hashing costs more than the rest.
    if (!resolved) {
        if (const auto path = NotePathResolver::notePath(task.sourceFile, rootParts))
            key = path->key;
    }
    const quint64 wanted = IdentityText::digestValue(verificationText(task.rawText));

    Locked locked(*this, false);
    State &state = locked.mutableState();
    if (!state.activeVaultRoot || state.activation != activation)
        return std::nullopt;
    State::NoteLookup &lookup = state.rememberFile(task.sourceFile, key);
    if (!key)
        return std::nullopt;
    state.refreshLookup(lookup);
    for (State::LookupLine &line : lookup.live) {
        if (line.lineIndex == task.lineIndex) {
            line.seenRawTextHash = rawTextHash;
            line.seenDigest = wanted;
            line.hasSeen = true;
        }
    }
    return State::matchIdentity(lookup, wanted, task.lineIndex);
}

std::optional<TaskLocation> TaskIdentityStore::location(const Locked &locked, const QString &id)
{
    const State &state = locked.state();
    const std::optional<Record> record = state.records.find(id);
    if (!record || !record->isLive() || !state.activeVaultRoot)
        return std::nullopt;
    const QString onDisk = state.diskPathsByPath.value(record->relativePath, record->relativePath);
    return TaskLocation { NotePathResolver::noteURL(*state.activeVaultRoot, onDisk),
        record->lineIndex, record->identityDigest, record->verificationDigest, record->provenance };
}

std::optional<FreshTaskLine> TaskIdentityStore::resolveFresh(
    const SafeFileWriter &files, const QString &id, std::optional<SafeFileWriter::Error> *error)
{
    if (error)
        error->reset();
    std::optional<TaskLocation> located;
    QString key;
    QUrl root;
    quint64 activation = 0;
    {
        const Locked locked = lock();
        located = location(locked, id);
        if (!located)
            return std::nullopt;
        key = locked.state().records.value(id).relativePath;
        root = *locked.state().activeVaultRoot;
        activation = locked.state().activation;
    }

    QString path = located->fileURL.toLocalFile();
    if (!PosixFile::exists(path)) {
        // Not reconciled in this run yet, or renamed since, the note may be spelt otherwise
        // than the store knows it.
        const auto onDisk = NotePathResolver::findByKey(root.toLocalFile(), key);
        if (!onDisk)
            return std::nullopt;
        located->fileURL = NotePathResolver::noteURL(root, *onDisk);
        path = located->fileURL.toLocalFile();
        Locked locked = lock();
        State &state = locked.mutableState();
        if (state.activeVaultRoot && state.activation == activation)
            state.rememberDiskPath({ key, *onDisk, {} });
    }

    SafeFileWriter::Error readError;
    const auto read = files.readStable(path, &readError);
    if (!read) {
        if (error)
            *error = readError;
        return std::nullopt;
    }
    const QStringList lines = Text::splitLines(read->text);
    if (located->lineIndex < 0 || located->lineIndex >= lines.size())
        return std::nullopt;

    FreshTaskLine fresh;
    fresh.rawLine = lines.at(located->lineIndex);
    fresh.fileURL = located->fileURL;
    fresh.lineIndex = located->lineIndex;
    fresh.block = IdentityText::blockExtent(lines, located->lineIndex);
    const QString found = digest(verificationText(checkboxBody(fresh.rawLine)));
    if (found != located->verificationDigest)
        fresh.driftReason
            = FreshTaskLine::DriftReason::contentChanged(located->verificationDigest, found);
    else if (located->provenance == IdentityProvenance::fuzzy)
        fresh.driftReason = FreshTaskLine::DriftReason::unconfirmedFuzzyMatch();
    fresh.hasDrifted = fresh.driftReason.kind != FreshTaskLine::DriftReason::Kind::none;
    return fresh;
}

void TaskIdentityStore::confirmFuzzy(const QString &id, const QString &verificationDigest)
{
    {
        Locked locked = lock();
        State &state = locked.mutableState();
        std::optional<Record> record = state.records.find(id);
        // A stale digest means the line changed after the user saw it: that is not what they
        // confirmed.
        if (!record || record->verificationDigest != verificationDigest
            || record->provenance != IdentityProvenance::fuzzy)
            return;
        record->provenance = IdentityProvenance::exact;
        state.records.insert(*record);
    }
    scheduleFlush();
}

void flattenTasks(const QList<TaskItem> &tasks, QList<TaskItem> &result)
{
    for (const TaskItem &task : tasks) {
        result.append(task);
        flattenTasks(task.subtasks, result);
    }
}

} // namespace Quorrel
