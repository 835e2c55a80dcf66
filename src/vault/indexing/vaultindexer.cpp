#include "vault/indexing/vaultindexer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include <QThread>

#include "model/taskparser.h"
#include "platform/threads/mainthread.h"
#include "platform/threads/parallelwork.h"
#include "platform/threads/serialqueue.h"
#include "platform/threads/workqueues.h"
#include "vault/access/pathcontainment.h"
#include "vault/indexing/walkorderslots.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// Re-parses of at least this many notes are shared with the pool.
constexpr qsizetype parallelBurst = 64;

// Notes with tasks per run handed to the scan's run handler: enough that handling one costs
// little beside its notes, few enough that the last run, handled after the reading, is short.
constexpr qsizetype notesPerRun = 1024;

} // namespace

VaultIndexer::VaultIndexer(const Vault &vault, const ParserSettings &parserSettings,
    const Clock &clock, const Options &options, QObject *parent)
    : QObject(parent)
    , m_vault(vault)
    , m_parserSettings(parserSettings)
    , m_clock(clock)
    , m_options(options)
    , m_log(u"VaultIndexer")
    , m_noteLoader(std::make_shared<NoteLoader>(
          clock, options.traceFilePath, &options.queues->userInitiated()))
    , m_parseQueue(std::make_shared<SerialQueue>(queueLabel.toString()))
    , m_alive(std::make_shared<std::atomic<bool>>(true))
    , m_known(std::make_shared<KnownTasks>())
    , m_published(std::make_shared<Published>())
{
}

std::shared_ptr<const TasksByFile> VaultIndexer::KnownTasks::get()
{
    std::lock_guard lock(mutex);
    return tasks;
}

void VaultIndexer::setKnownTasks(const TasksByFile &known)
{
    // Too late once the scan has published: its tasks are the ones shown from then on.
    if (m_scanPublished)
        return;
    auto shared = std::make_shared<const TasksByFile>(known);
    std::lock_guard lock(m_known->mutex);
    m_known->tasks = std::move(shared);
}

VaultIndexer::~VaultIndexer()
{
    m_alive->store(false);
    // The watcher's end also frees a scan waiting for a folder to be watched.
    m_watcher.reset();
    for (const std::shared_future<void> &reading : m_scansReading)
        reading.wait();
    // The queue's thread is joined where it cannot hold up the main thread; what is still
    // queued finds the indexer gone and ends at once.
    m_options.queues->asyncUtility([queue = std::move(m_parseQueue)] { Q_UNUSED(queue); });
}

bool VaultIndexer::isEventNotePath(QStringView path)
{
    return path.endsWith(u".md", Qt::CaseInsensitive) && !NoteLoader::isExcludedPath(path);
}

QList<QUrl> VaultIndexer::eventFileURLs(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths) {
        if (isEventNotePath(path))
            urls.append(QUrl::fromLocalFile(path));
    }
    return urls;
}

void VaultIndexer::start()
{
    m_isStopped = false;
    m_scanRunning = true;
    startWatching();

    // The scan lists a folder only once it is watched, so a change made after a note was read
    // always reaches a re-parse; the watcher's walk runs just ahead of the scan's.
    // A scan that a stop left running is still waited for by the destructor.
    std::erase_if(m_scansReading, [](const std::shared_future<void> &reading) {
        return reading.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    auto readingEnded = std::make_shared<std::promise<void>>();
    m_scansReading.push_back(readingEnded->get_future().share());
    m_options.queues->asyncUserInitiated(
        [this, alive = m_alive, loader = m_noteLoader, vault = m_vault, settings = m_parserSettings,
            context = m_clock.context(), watched = m_watcher->firstWalk(), hook = m_scanHook,
            known = m_known, runHandler = m_scanRunHandler,
            readingEnded = std::move(readingEnded)] {
            if (!alive->load()) {
                readingEnded->set_value();
                return;
            }
            // Notes enter the mapping in walk order, whichever thread parsed them, so that the
            // same vault always gives the same mapping. A note goes in once every note before
            // it is in, by whichever thread finds the taking free: the merge, and the growth of
            // the mapping with it, runs beside the parsing instead of after it or holding it up.
            struct Parsed {
                QUrl url;
                QList<TaskItem> tasks;
                // Compared with the known tasks, which had come by the time it was parsed.
                bool compared = false;
            };
            // A note whose tasks equal the known ones takes the known list instead, and the
            // known URL with it: the list's tasks hold that one, and a note's second URL (its
            // parts and path text, some 400 bytes) would stay for the whole run.
            const auto adoptKnown
                = [](const TasksByFile &knownTasks, QUrl &url, QList<TaskItem> &tasks) {
                      const auto found = knownTasks.constFind(url);
                      if (found != knownTasks.cend() && found.value() == tasks) {
                          tasks = found.value();
                          url = found.key();
                      }
                  };
            // Notes with tasks by walk position; those without leave their position empty.
            WalkOrderSlots<Parsed> parsed;
            // What follows is the taker's alone, whichever thread that is.
            TasksByFile result;
            // The notes merged before the known tasks came.
            QList<QUrl> uncompared;
            // The notes merged since the last run was handed over.
            ScanRun run;
            // Merges one note; a run it completes goes to `runs`, to be handed over once the
            // taking is free again.
            const auto merge = [&](std::vector<ScanRun> &runs) {
                return [&](Parsed &&note) {
                    if (!note.compared)
                        uncompared.append(note.url);
                    if (runHandler) {
                        run.append({ note.url, note.tasks });
                        if (run.size() == notesPerRun)
                            runs.push_back(std::exchange(run, {}));
                    }
                    result.emplace(std::move(note.url), std::move(note.tasks));
                };
            };
            const auto handOver = [&runHandler, &alive](std::vector<ScanRun> runs) {
                for (ScanRun &done : runs) {
                    if (alive->load())
                        runHandler(std::move(done));
                }
            };
            const auto parse
                = [&](qsizetype position, const QString &path, std::optional<QString> &&text) {
                      std::optional<Parsed> note;
                      if (QList<TaskItem> tasks = text ? TaskParser::parseNote(*text,
                                                      NoteUrl::ofLocalPath(path), settings, context)
                                                       : QList<TaskItem>();
                          !tasks.isEmpty()) {
                          // Known by the URL its tasks hold, which shares its text with their
                          // ids: one URL for the note instead of two.
                          note = Parsed { tasks.constFirst().sourceFile, std::move(tasks), false };
                          if (const std::shared_ptr<const TasksByFile> knownTasks = known->get()) {
                              adoptKnown(*knownTasks, note->url, note->tasks);
                              note->compared = true;
                          }
                      }
                      // Its text's room goes back to this thread's reader before the merge.
                      text.reset();
                      std::vector<ScanRun> runs;
                      parsed.put(position, std::move(note), merge(runs));
                      handOver(std::move(runs));
                  };
            const qsizetype notes = loader->visitNotes(
                vault, parse,
                [&watched](const QString &folder) { watched->waitUntilWatched(folder); },
                alive.get());
            // Nothing the indexer lends (its clock, its trace file) is used from here on, and
            // its destructor, which waits for this, never waits for the main thread or a hook.
            readingEnded->set_value();
            // What is left stands behind a note whose reading the stop cut short.
            std::vector<ScanRun> runs;
            parsed.takeRest(merge(runs));
            if (!run.isEmpty())
                runs.push_back(std::exchange(run, {}));
            handOver(std::move(runs));
            // A test's hook may refer to what the test frees with the indexer.
            if (hook && alive->load())
                hook();
            // The known tasks may have come while the notes were read.
            if (const std::shared_ptr<const TasksByFile> knownTasks = known->get()) {
                for (const QUrl &url : std::as_const(uncompared)) {
                    const auto note = result.find(url);
                    // The key is replaced by an equal one, whose hash is the same: the note
                    // keeps its place in the mapping.
                    if (note != result.end())
                        adoptKnown(*knownTasks, const_cast<QUrl &>(note.key()), note.value());
                }
            }
            MainThread::post([this, alive, result = std::move(result), notes]() mutable {
                if (alive->load())
                    publishInitialScan(std::move(result), notes);
            });
        });
}

void VaultIndexer::stop()
{
    m_isStopped = true;
    m_watcher.reset();
}

void VaultIndexer::startWatching()
{
    m_watcher = std::make_unique<FileWatcher>(
        m_vault.folderPath(),
        [this](const FileWatcher::Changes &changes) { handleFileEvents(changes); },
        m_options.watchLatency, QStringList { u".obsidian"_s, u".trash"_s, u".git"_s });
    // An editor's temporary files must not take the immediate delivery the note should get.
    m_watcher->setPathFilter(&VaultIndexer::isEventNotePath);
    // A watcher that cannot start has logged why; edits and re-parse requests still work.
    m_watcher->start();
}

void VaultIndexer::handleFileEvents(const FileWatcher::Changes &changes)
{
    QList<QUrl> files = eventFileURLs(changes.paths);
    if (files.isEmpty() && changes.removedFolders.isEmpty() && !changes.overflowed)
        return;
    MainThread::post([this, alive = m_alive, files, removedFolders = changes.removedFolders,
                         overflowed = changes.overflowed]() mutable {
        if (!alive->load())
            return;
        // Only the indexer knows which notes were below a folder that went away, or which
        // ones may have vanished while events were lost; re-reading them finds them gone.
        if (!removedFolders.isEmpty() || overflowed) {
            QSet<QUrl> listed(files.cbegin(), files.cend());
            for (auto it = m_tasksByFile.cbegin(); it != m_tasksByFile.cend(); ++it) {
                if (listed.contains(it.key()))
                    continue;
                const QString path = it.key().toLocalFile();
                const bool gone = overflowed
                    || std::any_of(removedFolders.cbegin(), removedFolders.cend(),
                        [&path](const QString &folder) {
                            return PathContainment::relativePath(folder, path).has_value();
                        });
                if (gone) {
                    files.append(it.key());
                    listed.insert(it.key());
                }
            }
        }
        if (!files.isEmpty())
            reparse(files, false);
    });
}

void VaultIndexer::reparse(const QList<QUrl> &files)
{
    reparse(files, true);
}

void VaultIndexer::reparse(const QList<QUrl> &files, bool publishUnchanged)
{
    m_parseQueue->async(
        [this, alive = m_alive, loader = m_noteLoader, files, publishUnchanged,
            folder = m_vault.folderPath(), settings = m_parserSettings, context = m_clock.context(),
            published = m_published, queues = m_options.queues] {
            if (!alive->load())
                return;
            const std::optional<QString> root = PathContainment::resolvedPath(folder);
            QList<Outcome> updates(files.size());
            const auto parseOne = [&](qsizetype i) {
                const QUrl &url = files.at(i);
                const QString path = url.toLocalFile();
                std::optional<QString> text;
                // A link to another note of the vault has no entry of its own, as in the scan.
                if (NoteLoader::hasMarkdownExtension(url.path()) && !path.isEmpty()
                    && !(root && NoteLoader::isLinkToNoteOf(path, *root)))
                    text = loader->readNoteText(path);
                std::optional<QList<TaskItem>> tasks;
                if (text) {
                    QList<TaskItem> parsed = TaskParser::parse(*text, url, settings, context);
                    if (!parsed.isEmpty())
                        tasks = std::move(parsed);
                }
                updates[i] = { url, std::move(tasks) };
            };
            // A large burst (a sync, a checkout) is shared with the pool's idle threads.
            std::atomic<qsizetype> next { 0 };
            const auto work = [&] {
                for (qsizetype i = next.fetch_add(1); i < files.size(); i = next.fetch_add(1))
                    parseOne(i);
            };
            if (files.size() >= parallelBurst)
                ParallelWork::run(queues->userInitiated(), QThread::idealThreadCount() - 1, work);
            else
                work();
            Prepared prepared;
            {
                std::lock_guard lock(published->mutex);
                prepared.base = published->tasks;
            }
            prepared.changed = applyOutcomes(prepared.base, updates, prepared.next);
            MainThread::post([this, alive, updates = std::move(updates), publishUnchanged,
                                 prepared = std::move(prepared)]() mutable {
                if (alive->load())
                    applyUpdates(updates, publishUnchanged, std::move(prepared));
            });
        });
}

void VaultIndexer::waitUntilIdleForTesting()
{
    m_parseQueue->drain();
}

void VaultIndexer::publishInitialScan(TasksByFile result, qsizetype notes)
{
    if (m_isStopped)
        return;
    setTasksByFile(std::move(result));
    m_scanRunning = false;
    m_scanPublished = true;
    {
        // The known tasks not kept are freed off the main thread.
        std::lock_guard lock(m_known->mutex);
        m_options.queues->asyncUtility([known = std::move(m_known->tasks)] {});
    }
    m_log.info(u"Initial scan: %1 notes, %2 with tasks", notes, m_tasksByFile.size());
    publish({}, false);

    // The scan may have read some of these notes before the re-parse did: read them again.
    if (!m_reparsedDuringScan.isEmpty()) {
        const QList<QUrl> again = std::exchange(m_reparsedDuringScan, {});
        m_reparsedDuringScanSet.clear();
        reparse(again);
    }
}

bool VaultIndexer::applyOutcomes(
    const TasksByFile &base, const QList<Outcome> &updates, TasksByFile &next)
{
    next = base;
    bool changed = false;
    for (const auto &[url, tasks] : updates) {
        const auto known = base.constFind(url);
        changed = changed
            || (tasks ? known == base.cend() || known.value() != *tasks : known != base.cend());
        if (tasks)
            next.insert(url, *tasks);
        else
            next.remove(url);
    }
    return changed;
}

void VaultIndexer::setTasksByFile(TasksByFile tasks)
{
    m_tasksByFile = std::move(tasks);
    std::lock_guard lock(m_published->mutex);
    m_published->tasks = m_tasksByFile;
}

void VaultIndexer::applyUpdates(
    const QList<Outcome> &updates, bool publishUnchanged, Prepared prepared)
{
    // What is not published is freed on a worker: a copy of the whole mapping takes a while.
    const auto release = [queues = m_options.queues](Prepared &&unused) {
        queues->asyncUtility([unused = std::move(unused)] {});
    };
    if (m_isStopped) {
        release(std::move(prepared));
        return;
    }
    bool changed = prepared.changed;
    TasksByFile next;
    if (m_tasksByFile.isSharedWith(prepared.base)) {
        next = std::exchange(prepared.next, {});
    } else {
        // Something was published since the worker looked: apply the outcomes here.
        changed = applyOutcomes(m_tasksByFile, updates, next);
    }
    if (m_scanRunning) {
        for (const Outcome &outcome : updates) {
            const QUrl &url = outcome.first;
            if (!m_reparsedDuringScanSet.contains(url)) {
                m_reparsedDuringScanSet.insert(url);
                m_reparsedDuringScan.append(url);
            }
        }
    }
    if (!changed && !publishUnchanged) {
        prepared.next = std::move(next);
        release(std::move(prepared));
        return;
    }
    release(std::move(prepared));
    setTasksByFile(std::move(next));
    QList<QUrl> reread;
    reread.reserve(updates.size());
    for (const Outcome &outcome : updates)
        reread.append(outcome.first);
    publish(reread);
}

void VaultIndexer::publish(const QList<QUrl> &reread, bool follows)
{
    m_publications += follows ? 1 : 2;
    Q_EMIT tasksByFileChanged(m_tasksByFile, m_publications, reread);
}

} // namespace Quorrel
