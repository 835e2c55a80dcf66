#pragma once
// Follows every change below one folder through inotify, one watch per folder, and reports
// the paths of changed files in coalesced deliveries, each file once its writer is done. It
// follows the folder's path: a folder moved away is dropped, one that appears there is taken
// up. Its own thread watches and calls the callback; start, stop and the destructor belong
// to the thread that owns the watcher.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "platform/logging/log.h"

struct inotify_event;

namespace Quorrel {

class FileWatcher final {
public:
    // One delivery. Paths come once each, in the order first seen.
    struct Changes {
        // Files written and closed, removed, renamed (both names) or whose attributes changed,
        // and files modified without being closed once they were quiet for a latency; every
        // file of a folder that appeared (created, or moved in) is listed too, since it may
        // have been filled before its own watch existed.
        QStringList paths;
        // Folders deleted or moved away (the watched folder itself too, also when unmounted):
        // whatever was below them is gone.
        QStringList removedFolders;
        // Events were lost, or a folder appeared at the watched path: the whole tree was walked
        // again and every file is in `paths`, but files removed meanwhile cannot be named.
        bool overflowed = false;

        bool isEmpty() const { return paths.isEmpty() && removedFolders.isEmpty() && !overflowed; }
        bool operator==(const Changes &) const = default;
    };
    using Callback = std::function<void(const Changes &changes)>;

    // The first event after a quiet spell of this length is delivered at once; later ones
    // are gathered until this much time has passed since the last delivery. A file modified
    // but not closed counts as written once it was quiet this long.
    static constexpr std::chrono::milliseconds defaultLatency { 500 };

    // Folders with one of `skippedFolderNames` (exact letter case) are neither watched nor
    // walked, at any depth.
    FileWatcher(const QString &path, Callback callback,
        std::chrono::milliseconds latency = defaultLatency,
        const QStringList &skippedFolderNames = {});
    ~FileWatcher();
    Q_DISABLE_COPY_MOVE(FileWatcher)

    // Starts watching from now on; nothing that happened before is replayed. Does nothing when
    // already running. False, with one error line, when the folder cannot be watched at all.
    bool start();
    // Only paths it accepts are reported; set it before start. Others are dropped before they
    // are gathered, so they never use up the immediate delivery.
    void setPathFilter(std::function<bool(QStringView path)> accepts);
    // Stops the thread; no callback runs once this returns. Never call it from the callback.
    void stop();
    bool isRunning() const;

    // Ready once every folder that existed at start is watched (or watching ended): from then
    // on no change below the folder is missed.
    std::shared_future<void> ready() const { return m_ready; }

    // The folders the walk at start has watched so far. A reader that must see every change
    // made after it listed a folder waits for that folder alone, instead of for ready(), and
    // so starts while the walk goes on. Shared: it outlives the watcher.
    class FirstWalk final {
    public:
        // Blocks until `folder` (spelled as a walk down from the watched path spells it) is
        // watched, or the walk has ended, also when it ended early.
        void waitUntilWatched(const QString &folder) const;

    private:
        friend class FileWatcher;
        bool isFinished() const;
        void watched(const QString &folder);
        void finish();

        mutable std::mutex m_mutex;
        mutable std::condition_variable m_changed;
        QSet<QString> m_folders;
        bool m_finished = false;
    };
    // The next start's, or the running one's; a start after a stop makes a new one.
    std::shared_ptr<const FirstWalk> firstWalk() const { return m_firstWalk; }

    // For tests: folders beyond this many are refused as if the system's limit were reached.
    void setWatchLimitForTesting(int limit) { m_watchLimit = limit; }
    // For tests: handles a lost-events notice as if the kernel's queue had overflowed.
    void simulateOverflowForTesting();
    // The number of folders watched now.
    int watchedFolderCount() const;

private:
    void run();
    void readEvents();
    void handleOverflow();
    // Adds a watch to `folder` and every folder below it, depth first in listing order (the
    // order of the scan's walk, which waits for it); lists the files met into `files` when
    // given.
    void watchTree(const QString &folder, QStringList *files);
    // `failure` gets the errno when the watch could not be added.
    bool addWatch(const QString &folder, int *failure = nullptr);
    void forgetTree(const QString &folder, bool removeWatches);
    void forgetAll();
    void watchParent();
    // The root went away (moved, deleted, unmounted) or a folder appeared at its path.
    void rootGone();
    void rootBack();
    // True when the event belongs to the parent's watch.
    bool handleParentEvent(const inotify_event &event);
    void settleQuietFiles();
    // Both under m_watchMutex.
    void insertWatchLocked(int wd, const QString &folder);
    void eraseWatchLocked(int wd);
    void addPath(const QString &path);
    void addRemovedFolder(const QString &folder);
    void deliver();
    void finishReady();

    const QString m_path;
    const Callback m_callback;
    const std::chrono::milliseconds m_latency;
    const QSet<QString> m_skipped;
    const Log m_log;
    std::function<bool(QStringView)> m_accepts;

    int m_inotify = -1;
    int m_wake = -1;
    std::thread m_thread;
    std::promise<void> m_readyPromise;
    std::shared_future<void> m_ready;
    bool m_readySet = false;
    std::shared_ptr<FirstWalk> m_firstWalk;
    std::atomic<bool> m_stopping { false };
    int m_watchLimit = -1;
    bool m_limitLogged = false;

    // Watched folders; touched by the watch thread only, read under the mutex for counting.
    mutable std::mutex m_watchMutex;
    QHash<int, QString> m_folderOf;
    QHash<QString, int> m_watchOf;
    int m_rootWatch = -1;
    // The root's parent folder, for the root's name; watch thread only once started.
    int m_parentWatch = -1;
    QString m_rootName;
    bool m_rootMissing = false;

    // The delivery being gathered; watch thread only.
    Changes m_pending;
    QSet<QString> m_pendingPaths;
    QSet<QString> m_pendingFolders;
    // Files modified but not yet closed, with the time of their last event.
    QHash<QString, std::chrono::steady_clock::time_point> m_unsettled;
    std::chrono::steady_clock::time_point m_lastDelivery {};
    bool m_delivered = false;
};

} // namespace Quorrel
