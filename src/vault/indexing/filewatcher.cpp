#include "vault/indexing/filewatcher.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/files/posixfile.h"
#include "vault/access/pathcontainment.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

constexpr uint32_t folderEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB
    | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// On the root's parent: the root's own name coming and going.
constexpr uint32_t parentEvents
    = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR | IN_EXCL_UNLINK;
// A file's writer may still be at work after these; its close or a rename into place says
// it is done.
constexpr uint32_t unfinishedWrites = IN_CREATE | IN_MODIFY;

// Values written to the wake-up counter; the counter adds them up, so they are bits.
constexpr uint64_t wakeToStop = 1;
constexpr uint64_t wakeForOverflow = 2;

QString joined(const QString &folder, const QString &name)
{
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

bool isBelowOrAt(const QString &path, const QString &folder)
{
    return path == folder || PathContainment::relativePath(folder, path).has_value();
}

void writeCounter(int fd, uint64_t value)
{
    while (::write(fd, &value, sizeof value) < 0 && errno == EINTR) { }
}

} // namespace

FileWatcher::FileWatcher(const QString &path, Callback callback, std::chrono::milliseconds latency,
    const QStringList &skippedFolderNames)
    : m_path(path)
    , m_callback(std::move(callback))
    , m_latency(latency)
    , m_skipped(skippedFolderNames.cbegin(), skippedFolderNames.cend())
    , m_log(u"VaultIndexer")
    , m_ready(m_readyPromise.get_future().share())
    , m_firstWalk(std::make_shared<FirstWalk>())
{
}

FileWatcher::~FileWatcher()
{
    stop();
    finishReady();
}

bool FileWatcher::isRunning() const
{
    return m_thread.joinable();
}

int FileWatcher::watchedFolderCount() const
{
    std::lock_guard lock(m_watchMutex);
    return int(m_folderOf.size());
}

bool FileWatcher::start()
{
    if (isRunning())
        return true;
    m_readyPromise = std::promise<void>();
    m_ready = m_readyPromise.get_future().share();
    m_readySet = false;
    // One taken before this start is kept: whoever holds it waits for this walk.
    if (m_firstWalk->isFinished())
        m_firstWalk = std::make_shared<FirstWalk>();
    m_pending = {};
    m_pendingPaths.clear();
    m_pendingFolders.clear();
    m_unsettled.clear();
    m_delivered = false;
    m_limitLogged = false;
    m_rootMissing = false;

    // The root is watched before start returns, so a folder that cannot be watched at all is
    // known at once; the folders below it are added on the watch thread.
    const char *failedCall = nullptr;
    int failure = 0;
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0) {
        failedCall = "inotify_init1";
        failure = errno;
    } else if (m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); m_wake < 0) {
        failedCall = "eventfd";
        failure = errno;
    } else if (!addWatch(m_path, &failure)) {
        failedCall = "inotify_add_watch";
    }
    if (failedCall) {
        m_log.error(u"%1 failed for path %2: %3", QString::fromLatin1(failedCall),
            Log::priv(m_path), QString::fromLocal8Bit(::strerror(failure)));
        if (m_inotify >= 0)
            ::close(m_inotify);
        if (m_wake >= 0)
            ::close(m_wake);
        m_inotify = m_wake = -1;
        finishReady();
        return false;
    }
    {
        std::lock_guard lock(m_watchMutex);
        m_rootWatch = m_watchOf.value(m_path, -1);
    }
    watchParent();
    m_thread = std::thread([this] { run(); });
    return true;
}

void FileWatcher::watchParent()
{
    const QString cleaned = QDir::cleanPath(m_path);
    const qsizetype slash = cleaned.lastIndexOf(u'/');
    if (slash < 0 || cleaned == u"/")
        return;
    m_rootName = cleaned.mid(slash + 1);
    const QString parent = slash == 0 ? u"/"_s : cleaned.left(slash);
    // Without it a root that goes and comes back is only seen going; nothing else depends on it.
    m_parentWatch
        = ::inotify_add_watch(m_inotify, QFile::encodeName(parent).constData(), parentEvents);
}

void FileWatcher::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping.store(true);
    writeCounter(m_wake, wakeToStop);
    m_thread.join();
    m_stopping.store(false);
    ::close(m_inotify);
    ::close(m_wake);
    m_inotify = m_wake = -1;
    m_parentWatch = -1;
    std::lock_guard lock(m_watchMutex);
    m_folderOf.clear();
    m_watchOf.clear();
    m_rootWatch = -1;
}

void FileWatcher::setPathFilter(std::function<bool(QStringView path)> accepts)
{
    m_accepts = std::move(accepts);
}

void FileWatcher::simulateOverflowForTesting()
{
    if (m_wake >= 0)
        writeCounter(m_wake, wakeForOverflow);
}

void FileWatcher::finishReady()
{
    if (m_readySet)
        return;
    m_readySet = true;
    m_firstWalk->finish();
    m_readyPromise.set_value();
}

void FileWatcher::FirstWalk::waitUntilWatched(const QString &folder) const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_finished || m_folders.contains(folder); });
}

bool FileWatcher::FirstWalk::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

void FileWatcher::FirstWalk::watched(const QString &folder)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finished)
            return;
        m_folders.insert(folder);
    }
    m_changed.notify_all();
}

void FileWatcher::FirstWalk::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_folders.clear();
    }
    m_changed.notify_all();
}

bool FileWatcher::addWatch(const QString &folder, int *failure)
{
    int error = ENOSPC;
    {
        std::lock_guard lock(m_watchMutex);
        if (m_watchLimit < 0 || m_folderOf.size() < m_watchLimit) {
            // Below the root, a symbolic link is never followed: the walk does not enter one.
            const uint32_t mask = folderEvents | (folder == m_path ? 0 : IN_DONT_FOLLOW);
            const int wd
                = ::inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(), mask);
            if (wd >= 0) {
                insertWatchLocked(wd, folder);
                return true;
            }
            error = errno;
        }
    }
    if (failure)
        *failure = error;
    if (error == ENOSPC && !m_limitLogged) {
        m_limitLogged = true;
        m_log.error(u"inotify watch limit reached at %1; changes in folders not yet watched "
                    u"are missed",
            Log::priv(folder));
    }
    return false;
}

void FileWatcher::watchTree(const QString &folder, QStringList *files)
{
    std::vector<QString> folders { folder };
    // A large tree must not hold up a stop that is waiting for this thread.
    while (!folders.empty() && !m_stopping.load(std::memory_order_relaxed)) {
        const QString current = std::move(folders.back());
        folders.pop_back();
        bool watched = false;
        {
            std::lock_guard lock(m_watchMutex);
            watched = m_watchOf.contains(current);
        }
        if (!watched)
            addWatch(current);
        DIR *dir = ::opendir(QFile::encodeName(current).constData());
        if (!dir)
            continue;
        const size_t below = folders.size();
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            // Without a list to fill only folders matter, and the listing tells nearly every
            // other item apart without a path being built: a vault holds far more notes than
            // folders, and the scan waits for this walk.
            if (!files && entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
                continue;
            const QString name = QFile::decodeName(entry->d_name);
            const QString path = joined(current, name);
            if (PosixFile::isDirectory(path, entry->d_type)) {
                if (!m_skipped.contains(name))
                    folders.push_back(path);
            } else if (files) {
                files->append(path);
            }
        }
        ::closedir(dir);
        std::reverse(std::next(folders.begin(), std::ptrdiff_t(below)), folders.end());
    }
}

void FileWatcher::insertWatchLocked(int wd, const QString &folder)
{
    // The same folder reached under another name (a bind mount) keeps one watch: the newer name.
    eraseWatchLocked(wd);
    m_folderOf.insert(wd, folder);
    m_watchOf.insert(folder, wd);
    m_firstWalk->watched(folder);
}

void FileWatcher::eraseWatchLocked(int wd)
{
    const auto it = m_folderOf.constFind(wd);
    if (it == m_folderOf.cend())
        return;
    m_watchOf.remove(it.value());
    m_folderOf.erase(it);
}

void FileWatcher::forgetTree(const QString &folder, bool removeWatches)
{
    std::lock_guard lock(m_watchMutex);
    QList<int> gone;
    for (auto it = m_folderOf.cbegin(); it != m_folderOf.cend(); ++it) {
        if (it.key() != m_rootWatch && isBelowOrAt(it.value(), folder))
            gone.append(it.key());
    }
    for (const int wd : std::as_const(gone)) {
        if (removeWatches)
            ::inotify_rm_watch(m_inotify, wd);
        eraseWatchLocked(wd);
    }
}

void FileWatcher::forgetAll()
{
    std::lock_guard lock(m_watchMutex);
    for (auto it = m_folderOf.cbegin(); it != m_folderOf.cend(); ++it)
        ::inotify_rm_watch(m_inotify, it.key());
    m_folderOf.clear();
    m_watchOf.clear();
    m_rootWatch = -1;
}

void FileWatcher::rootGone()
{
    if (m_rootMissing)
        return;
    // Whatever the old folder's watches see now happens somewhere else.
    forgetAll();
    m_unsettled.clear();
    m_rootMissing = true;
    addRemovedFolder(m_path);
    // An unmount leaves the folder below it in place, and the root may have come back
    // before its parent's event is read.
    rootBack();
}

void FileWatcher::rootBack()
{
    if (!QFileInfo(m_path).isDir())
        return;
    // Possibly another folder at the same path: nothing known about the old one holds.
    forgetAll();
    m_unsettled.clear();
    m_rootMissing = false;
    QStringList files;
    watchTree(m_path, &files);
    {
        std::lock_guard lock(m_watchMutex);
        m_rootWatch = m_watchOf.value(m_path, -1);
    }
    for (const QString &file : std::as_const(files))
        addPath(file);
    m_pending.overflowed = true;
}

bool FileWatcher::handleParentEvent(const inotify_event &event)
{
    if (event.wd != m_parentWatch)
        return false;
    if (event.len == 0 || QFile::decodeName(event.name) != m_rootName)
        return true;
    if (event.mask & (IN_DELETE | IN_MOVED_FROM))
        rootGone();
    else if (event.mask & (IN_CREATE | IN_MOVED_TO))
        rootBack();
    return true;
}

void FileWatcher::addPath(const QString &path)
{
    m_unsettled.remove(path);
    if (m_accepts && !m_accepts(path))
        return;
    if (!m_pendingPaths.contains(path)) {
        m_pendingPaths.insert(path);
        m_pending.paths.append(path);
    }
}

void FileWatcher::addRemovedFolder(const QString &folder)
{
    if (!m_pendingFolders.contains(folder)) {
        m_pendingFolders.insert(folder);
        m_pending.removedFolders.append(folder);
    }
}

void FileWatcher::handleOverflow()
{
    // Moves may have been lost, so every folder's recorded path is suspect: start afresh.
    forgetTree(m_path, true);
    QStringList files;
    watchTree(m_path, &files);
    for (const QString &file : std::as_const(files))
        addPath(file);
    m_pending.overflowed = true;
}

void FileWatcher::readEvents()
{
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            return;
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);

            if (event->mask & IN_Q_OVERFLOW) {
                handleOverflow();
                continue;
            }
            if (handleParentEvent(*event))
                continue;
            QString folder;
            {
                std::lock_guard lock(m_watchMutex);
                const auto it = m_folderOf.constFind(event->wd);
                if (it == m_folderOf.cend())
                    continue;
                folder = it.value();
                if (event->mask & IN_IGNORED)
                    eraseWatchLocked(event->wd);
            }
            if ((event->mask & IN_IGNORED) && event->wd != m_rootWatch)
                continue;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
                // Below the root the parent folder's watch reports it.
                if (event->wd == m_rootWatch)
                    rootGone();
                continue;
            }
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            if (name.isEmpty())
                continue;
            const QString path = joined(folder, name);
            if (!(event->mask & IN_ISDIR)) {
                if ((event->mask & ~IN_ISDIR) & ~unfinishedWrites)
                    addPath(path);
                else if (!m_accepts || m_accepts(path))
                    m_unsettled.insert(path, std::chrono::steady_clock::now());
                continue;
            }
            if (m_skipped.contains(name))
                continue;
            if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                QStringList files;
                watchTree(path, &files);
                for (const QString &file : std::as_const(files))
                    addPath(file);
            } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
                // A folder moved elsewhere keeps its watches; they would report from outside.
                forgetTree(path, event->mask & IN_MOVED_FROM);
                addRemovedFolder(path);
            }
        }
    }
}

void FileWatcher::settleQuietFiles()
{
    // A file written to without being closed (or held open by its writer) counts as written
    // once it has been quiet for a whole latency.
    const auto now = std::chrono::steady_clock::now();
    QStringList quiet;
    for (auto it = m_unsettled.cbegin(); it != m_unsettled.cend(); ++it) {
        if (now - it.value() >= m_latency)
            quiet.append(it.key());
    }
    for (const QString &path : std::as_const(quiet))
        addPath(path);
}

void FileWatcher::deliver()
{
    const Changes changes = std::move(m_pending);
    m_pending = {};
    m_pendingPaths.clear();
    m_pendingFolders.clear();
    m_lastDelivery = std::chrono::steady_clock::now();
    m_delivered = true;
    m_callback(changes);
}

void FileWatcher::run()
{
    watchTree(m_path, nullptr);
    finishReady();

    pollfd fds[2] = { { m_wake, POLLIN, 0 }, { m_inotify, POLLIN, 0 } };
    for (;;) {
        std::optional<std::chrono::steady_clock::time_point> due;
        if (!m_pending.isEmpty())
            due = m_lastDelivery + m_latency;
        for (auto it = m_unsettled.cbegin(); it != m_unsettled.cend(); ++it) {
            if (!due || it.value() + m_latency < *due)
                due = it.value() + m_latency;
        }
        int timeout = -1;
        if (due) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                *due - std::chrono::steady_clock::now());
            timeout = int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        if (::poll(fds, 2, timeout) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            uint64_t wake = 0;
            if (::read(m_wake, &wake, sizeof wake) == ssize_t(sizeof wake)) {
                if (wake & wakeToStop)
                    break;
                if (wake & wakeForOverflow)
                    handleOverflow();
            }
        }
        if (fds[1].revents & POLLIN)
            readEvents();
        settleQuietFiles();
        // The first change after a quiet spell goes out at once; later ones wait until a
        // whole latency has passed since the last delivery.
        if (!m_pending.isEmpty()
            && (!m_delivered || std::chrono::steady_clock::now() - m_lastDelivery >= m_latency))
            deliver();
    }
}

} // namespace Quorrel
