#include "vault/cache/taskcache.h"

#include <cerrno>

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

#include <unistd.h>

#include "platform/files/apppaths.h"
#include "platform/files/atomicwriter.h"
#include "platform/files/fileerror.h"
#include "platform/files/posixfile.h"
#include "platform/logging/log.h"
#include "platform/threads/heaptrimmer.h"
#include "platform/threads/mainthread.h"
#include "platform/threads/workqueues.h"
#include "vault/access/pathcontainment.h"
#include "vault/cache/taskcachecodec.h"
#include "vault/cache/taskcachesaveline.h"
#include "vault/indexing/noteloader.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const Log &cacheLog()
{
    static const Log log(u"TaskCache");
    return log;
}

void writeSnapshot(TaskCacheSaveLine &line, const QString &path, quint64 ticket,
    const TasksByFile &tasksByFile, const Vault &vault, const QDateTime &savedAt,
    const TaskCache::BeforeCommit &beforeCommit)
{
    const std::unique_lock writing = line.holdWriting();
    // The newer mapping is written after this one anyway: writing this one only costs time and
    // briefly puts older tasks in place.
    if (line.isOvertaken(path, ticket))
        return;
    // The cache holds task text: only its owner may read it. A folder that cannot be written
    // fails every change alike: each reason is said once, with the folder.
    const QString folder = QFileInfo(path).absolutePath();
    const auto fail = [&line, &vault, &folder](const QString &reason) {
        if (line.failures().isNew(folder, reason))
            cacheLog().error(
                u"Cache encode/write failed for %1: %2 (in %3)", vault.name, reason, folder);
    };
    if (!AtomicWriter::makePrivateFolder(folder)) {
        fail(FileError::fromErrno(errno, folder).description());
        return;
    }
    if (!AtomicWriter::mayWritePrivate(path))
        return;
    // A save follows a link to whatever it names; the cache's own path gets a file of its own.
    if (QFileInfo(path).isSymLink())
        ::unlink(QFile::encodeName(path).constData());
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && TaskCacheCodec::encode(tasksByFile, savedAt, [&file](QByteArrayView bytes) {
               return file.write(bytes.data(), bytes.size()) == bytes.size();
           });
    if (written) {
        if (beforeCommit)
            beforeCommit();
        // Encoding a large vault takes a while; a newer mapping may have come meanwhile.
        if (line.isOvertaken(path, ticket)) {
            file.cancelWriting();
            cacheLog().info(u"Skipped a cache save overtaken by a newer one for %1", vault.name);
            return;
        }
        written = file.commit();
    }
    if (!written) {
        fail(file.errorString());
        return;
    }
    line.markWritten(path, ticket);
}

qsizetype readAt(int fd, qint64 offset, char *buffer, qsizetype capacity)
{
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, size_t(capacity), off_t(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// An absolute path without "//", "." or ".." steps, nor a slash at the end: one that
// cleaning leaves as it is. One pass, as it runs for every cached note.
bool isPlainPath(QStringView path)
{
    if (!path.startsWith(u'/'))
        return false;
    qsizetype step = 1;
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path.at(i) != u'/')
            continue;
        const QStringView name = path.sliced(step, i - step);
        if (name.isEmpty() || name == u"." || name == u"..")
            return false;
        step = i + 1;
    }
    return true;
}

// A Markdown note (extension "md" in any letter case) whose path, with no "." or ".." steps,
// lies inside the vault's folder `root`; repeated slashes in either count as one.
bool isNoteInFolder(const QUrl &file, const QString &root)
{
    if (!file.isLocalFile() || !file.query().isEmpty() || !file.fragment().isEmpty())
        return false;
    const QString path = file.toLocalFile();
    if (!NoteLoader::hasMarkdownExtension(path))
        return false;
    // Nearly every note is spelt plainly below a plainly spelt root: whether it is inside
    // shows without taking either apart.
    if (isPlainPath(path) && isPlainPath(root))
        return path.size() > root.size() + 1 && path.startsWith(root)
            && path.at(root.size()) == u'/';
    if (path.contains(u"/./") || path.contains(u"/../"))
        return false;
    // The notes' paths are spelt as the vault's is, so a root spelt with "//" has notes spelt
    // so too: the comparison is of cleaned paths.
    return root.startsWith(u'/') && PathContainment::relativePath(root, path).has_value();
}

} // namespace

std::optional<QUrl> TaskCache::cacheFileURL(const Vault &vault)
{
    const QString folder = AppPaths::cacheDirectory();
    if (folder.isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(
        folder + u'/' + AppPaths::perVaultFileName(vault.id, u".tasks.json"_s));
}

TasksByFile TaskCache::load(const Vault &vault, QThreadPool *decodeHelpers)
{
    const std::optional<QUrl> url = cacheFileURL(vault);
    if (!url)
        return {};
    // A pipe or a device under the name (a link to one included) would block the load or never
    // end it; only a regular file is read.
    qint64 size = 0;
    const int fd = PosixFile::openRegularFile(url->toLocalFile(), nullptr, &size);
    if (fd < 0)
        return {};
    // Read in pieces, never whole: the file is about half the size of the tasks it holds, and
    // only the tasks are kept, and only for notes of the vault whose tasks each name their note.
    TaskCacheCodec::Result decoded = TaskCacheCodec::decode(
        [fd](qint64 offset, char *buffer, qsizetype capacity) {
            return readAt(fd, offset, buffer, capacity);
        },
        size,
        [root = vault.folderPath()](const QUrl &note, bool tasksNameIt) {
            return tasksNameIt && isNoteInFolder(note, root);
        },
        TaskCacheCodec::defaultRangeBytes, decodeHelpers);
    ::close(fd);
    if (!decoded.snapshot) {
        if (decoded.failure == TaskCacheCodec::Failure::Decode)
            cacheLog().error(u"Cache decode failed: %1", decoded.error);
        return {};
    }
    std::optional<Snapshot> &snapshot = decoded.snapshot;
    if (snapshot->version != currentVersion) {
        cacheLog().info(u"Cache version mismatch (%1); ignoring", snapshot->version);
        return {};
    }
    TasksByFile &result = snapshot->tasksByFile;
    cacheLog().info(u"Loaded %1 cached file entries for %2", result.size(), vault.name);
    return std::move(result);
}

void TaskCache::loadAsync(WorkQueues &queues, const Vault &vault, const QObject *context,
    std::function<void(TasksByFile)> done)
{
    // Checked on the context's own thread only: it may be destroyed while the load runs.
    QPointer<const QObject> guard(context);
    QThreadPool *helpers = &queues.userInitiated();
    queues.asyncUserInitiated([vault, guard, helpers, done = std::move(done)]() mutable {
        TasksByFile loaded = load(vault, helpers);
        MainThread::post([guard, done = std::move(done), loaded = std::move(loaded)] {
            if (guard)
                done(loaded);
        });
    });
}

void TaskCache::save(const TasksByFile &tasksByFile, const Vault &vault, const Clock &clock,
    TaskCacheSaveLine &line, const BeforeCommit &beforeCommit)
{
    const std::optional<QUrl> url = cacheFileURL(vault);
    if (!url)
        return;
    const QString path = url->toLocalFile();
    const quint64 ticket = line.takeTicket(path);
    writeSnapshot(line, path, ticket, tasksByFile, vault, clock.now(), beforeCommit);
}

void TaskCache::saveInBackground(WorkQueues &queues, HeapTrimmer *trimmer,
    const TasksByFile &tasksByFile, const Vault &vault, const Clock &clock, TaskCacheSaveLine &line,
    BeforeCommit beforeCommit)
{
    const std::optional<QUrl> url = cacheFileURL(vault);
    if (!url)
        return;
    const QString path = url->toLocalFile();
    const quint64 ticket = line.takeTicket(path);
    // The save handed over at quit is the one lazy write still pending then: the line's owner
    // waits for it as the line goes, while everything else winds down meanwhile.
    line.beginBackgroundSave();
    // The time is taken now: the clock may be gone by the time the write runs (a save handed
    // over as the program or its state winds down).
    queues.asyncUtility([&line, path, ticket, tasksByFile, vault, now = clock.now(), trimmer,
                            beforeCommit = std::move(beforeCommit)] {
        if (!line.isOvertaken(path, ticket))
            writeSnapshot(line, path, ticket, tasksByFile, vault, now, beforeCommit);
        // The encoded cache, tens of MB, is freed on this thread's arena.
        if (trimmer)
            trimmer->request();
        line.endBackgroundSave();
    });
}

} // namespace Quorrel
