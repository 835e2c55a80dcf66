#pragma once
// Keeps one vault's tasks by note current for one set of detection settings: a first scan of
// the whole vault, then re-parses of the notes that changed on disk or that the program wrote.
// Lives on the main thread, which receives every publication; the work runs on other threads.

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include "model/clock.h"
#include "model/parsersettings.h"
#include "platform/logging/log.h"
#include "vault/discovery/discoverytrace.h"
#include "vault/discovery/vault.h"
#include "vault/indexing/filewatcher.h"
#include "vault/indexing/noteloader.h"
#include "vault/indexing/tasksbyfile.h"

namespace Quorrel {

class SerialQueue;
class WorkQueues;

class VaultIndexer final : public QObject {
    Q_OBJECT

public:
    struct Options {
        QString traceFilePath = DiscoveryTrace::defaultFilePath();
        std::chrono::milliseconds watchLatency = FileWatcher::defaultLatency;
        // Where the scan runs and its reads and large re-parses find helpers, and where the
        // parse queue's thread is joined. Required; must outlive the indexer and its work.
        WorkQueues *queues = nullptr;
    };

    static constexpr QStringView queueLabel = u"com.pellwick.quorrel.indexer";

    // Does no I/O. The settings are copied: every parse of this indexer uses them. `clock`
    // gives the zone in which note dates are read, and a note's date when its file has none.
    VaultIndexer(const Vault &vault, const ParserSettings &parserSettings, const Clock &clock,
        const Options &options, QObject *parent = nullptr);
    // Stops watching and publishes nothing more. A scan under way stops reading and is waited
    // for, which takes the notes its threads are reading (it reports through the clock and the
    // trace file it was given); re-parses finish on their own threads.
    ~VaultIndexer() override;
    Q_DISABLE_COPY_MOVE(VaultIndexer)

    // Scans the vault and watches it at the same time; returns at once. The scan publishes
    // once, replacing the whole mapping; the notes re-parsed while it ran are then re-parsed
    // again, so the scan's older reads never outlast a newer one.
    void start();
    // Publishes nothing from now on and stops watching. Work under way is not cancelled.
    void stop();
    // Re-reads exactly these files on the indexer's queue and publishes once when done, also
    // when nothing changed. A file that is gone, unreadable, not Markdown or without tasks
    // loses its entry.
    void reparse(const QList<QUrl> &files);

    // The tasks already shown for this vault (its cached copy): a note the first scan finds
    // with equal tasks keeps these very lists, so that the scan's publication differs from them
    // only in the notes that changed. The scan's threads compare and free their own copies.
    void setKnownTasks(const TasksByFile &known);

    const TasksByFile &tasksByFile() const { return m_tasksByFile; }
    const Vault &vault() const { return m_vault; }
    const ParserSettings &parserSettings() const { return m_parserSettings; }
    bool isStopped() const { return m_isStopped; }
    bool isWatching() const { return m_watcher && m_watcher->isRunning(); }

    // What the scan and the re-parses read notes with; set its checks before start (tests).
    NoteLoader &noteLoader() { return *m_noteLoader; }
    // The running watcher, none before start and after stop (tests).
    FileWatcher *watcher() const { return m_watcher.get(); }

    // The first scan's notes with tasks, a run at a time (its notes in walk order), each handed
    // to `handler` on a scan thread as soon as the scan has merged it: work on the notes then
    // overlaps the reading of the rest. Runs may come on several threads at once and in any
    // order; every run is handed, with the very lists published, before the scan publishes.
    // Set it before start.
    using ScanRun = QList<std::pair<QUrl, QList<TaskItem>>>;
    void setScanRunHandler(std::function<void(ScanRun)> handler)
    {
        m_scanRunHandler = std::move(handler);
    }

    // For tests: runs on the scan's thread once every note is parsed, before the result goes to
    // the main thread. Set it before start.
    void setScanFinishedHookForTesting(std::function<void()> hook) { m_scanHook = std::move(hook); }
    // For tests: waits until the re-parses queued so far have been read and posted to the main
    // thread (the first scan runs on the user-initiated pool instead).
    void waitUntilIdleForTesting();

    // Which reported paths are re-parsed: names ending in ".md" in any letter case, outside
    // Obsidian's, the trash's and git's folders; as file URLs, in order.
    static QList<QUrl> eventFileURLs(const QStringList &paths);
    // Whether eventFileURLs() keeps the path.
    static bool isEventNotePath(QStringView path);

Q_SIGNALS:
    // On the main thread: once for the first scan, once per re-parse request, and once per
    // watched change that altered some note's tasks. Every note but those `reread` keeps the
    // very list it had in the publication numbered `serial` - 1, so a receiver holding that one
    // need compare no other note. The first scan's publication follows none: its serial skips
    // a number.
    void tasksByFileChanged(
        const Quorrel::TasksByFile &tasksByFile, quint64 serial, const QList<QUrl> &reread);

private:
    using Outcome = std::pair<QUrl, std::optional<QList<TaskItem>>>;

    void startWatching();
    // A re-read the watcher asked for publishes only when it found other tasks: one save
    // can come as several events (a swap by rename is reported name by name).
    void reparse(const QList<QUrl> &files, bool publishUnchanged);
    // On the watcher's thread.
    void handleFileEvents(const FileWatcher::Changes &changes);
    // A re-parse's outcomes applied by its worker to the mapping as last published (`base`):
    // the main thread takes `next` as it is while nothing was published since, instead of
    // copying the whole mapping to change a few notes.
    struct Prepared {
        TasksByFile base;
        TasksByFile next;
        bool changed = false;
    };
    void publishInitialScan(TasksByFile result, qsizetype notes);
    void applyUpdates(const QList<Outcome> &updates, bool publishUnchanged, Prepared prepared);
    // `next` becomes `base` with the outcomes applied; whether any note's tasks changed.
    static bool applyOutcomes(
        const TasksByFile &base, const QList<Outcome> &updates, TasksByFile &next);
    // Sets the mapping and what the re-parses start from.
    void setTasksByFile(TasksByFile tasks);
    // Publishes the mapping as it is now: only the `reread` notes changed since the last
    // publication, unless `follows` is false.
    void publish(const QList<QUrl> &reread, bool follows = true);

    const Vault m_vault;
    const ParserSettings m_parserSettings;
    const Clock &m_clock;
    const Options m_options;
    const Log m_log;
    // Shared with the work in flight, which outlives a released indexer.
    std::shared_ptr<NoteLoader> m_noteLoader;
    std::shared_ptr<SerialQueue> m_parseQueue;
    // False once the indexer is gone; work that finds it false ends without effect.
    std::shared_ptr<std::atomic<bool>> m_alive;
    // What setKnownTasks() gave, until the first scan's publication; shared with the scan.
    struct KnownTasks {
        std::mutex mutex;
        std::shared_ptr<const TasksByFile> tasks;
        std::shared_ptr<const TasksByFile> get();
    };
    std::shared_ptr<KnownTasks> m_known;
    // One per scan that may still be reading notes: ready once it has stopped.
    std::vector<std::shared_future<void>> m_scansReading;

    TasksByFile m_tasksByFile;
    // m_tasksByFile for the re-parses' workers; shared with them.
    struct Published {
        std::mutex mutex;
        TasksByFile tasks;
    };
    std::shared_ptr<Published> m_published;
    std::unique_ptr<FileWatcher> m_watcher;
    bool m_isStopped = false;
    bool m_scanRunning = false;
    bool m_scanPublished = false;
    quint64 m_publications = 0;
    std::function<void()> m_scanHook;
    std::function<void(ScanRun)> m_scanRunHandler;
    QList<QUrl> m_reparsedDuringScan;
    QSet<QUrl> m_reparsedDuringScanSet;
};

} // namespace Quorrel
