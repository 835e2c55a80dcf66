#include "vault/writing/safefilewriter.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <thread>

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/atomicwriter.h"
#include "platform/files/posixfile.h"
#include "platform/logging/log.h"
#include "vault/indexing/knownnoteversions.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

constexpr int readAttempts = 3;
// A file changed this recently may be in the middle of an in-place save (truncated, then
// written in pieces); it is read only once it is older. Waiting also means that any later
// save gets a modification time the kernel's coarse clock cannot confuse with this one.
constexpr qint64 settleNs = 200'000'000;
// A note that held tasks and now reads empty or far shorter is most likely truncated by an
// in-place save that stalls before it writes the rest (a busy disk, a network folder): it is
// read only after this much quiet. A note the user really emptied still reads, just later.
constexpr qint64 shrunkQuietNs = 2'000'000'000;
// Shorter than this share of the version read or written before counts as far shorter.
constexpr qint64 shrunkDivisor = 2;
// How long a read waits in all for a file that keeps changing before it gives up.
constexpr qint64 settleBudgetNs = 3'000'000'000;
// How long the file a write displaced is watched for an in-place save still being made into
// it, and how often it is looked at meanwhile.
constexpr qint64 graceNs = 2'000'000'000;
constexpr auto graceStep = std::chrono::milliseconds(20);

const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

const Log &log()
{
    static const Log instance(u"SafeFileWriter");
    return instance;
}

qint64 wallClockNs()
{
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The quiet the file of `stamp` at `path` needs before it counts as settled.
qint64 quietFor(const KnownNoteVersions &versions, const QString &path, const FileStamp &stamp)
{
    const std::optional<KnownNoteVersions::Version> known = versions.lookup(path);
    return known && known->heldTasks && stamp.size * shrunkDivisor < known->size ? shrunkQuietNs
                                                                                 : settleNs;
}

// Whether some open file description may still write into the file open as `fd`: the kernel
// grants a read lease only while nobody has the file open for writing. None where no lease is
// to be had (a network folder, a file of another owner).
std::optional<bool> openForWriting(int fd)
{
    // A lease broken while held signals its holder, by default with SIGIO, which would end the
    // process; SIGURG is ignored unless handled. The lease is given up at once.
    ::fcntl(fd, F_SETSIG, SIGURG);
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    if (errno == EAGAIN)
        return true;
    return std::nullopt;
}

// After the swap another program may still hold the displaced file open half way through an
// in-place save (truncated, the rest not yet written): what it writes then would land in a
// file without a name. The file is watched for a grace time; false as soon as it changes.
// `ownWrite`: the displaced file is the one this process wrote, as it left it.
bool displacedStaysUntouched(
    int fd, const FileStamp &displaced, bool ownWrite, const std::function<bool()> &unchanged)
{
    const qint64 end = wallClockNs() + graceNs;
    for (;;) {
        // Asked before the look at the file: once nobody holds it open for writing, nothing
        // can reach it any more, as it has lost its name.
        const std::optional<bool> writers = openForWriting(fd);
        if (!unchanged())
            return false;
        if (writers == false)
            return true;
        const qint64 now = wallClockNs();
        // Where nobody can tell, a file left alone for the whole grace time is taken as saved.
        if (!writers && (ownWrite || now - displaced.mtimeNs >= graceNs))
            return true;
        if (now >= end)
            return true;
        std::this_thread::sleep_for(graceStep);
    }
}

class Descriptor final {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Q_DISABLE_COPY_MOVE(Descriptor)
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool startsWithByteOrderMark(int fd)
{
    char head[3] = {};
    return ::pread(fd, head, sizeof head, 0) == 3 && QByteArray(head, 3) == byteOrderMark;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

bool exchange(const QByteArray &a, const QByteArray &b)
{
    return ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0;
}

// The file a write of `path` may replace or create. Through a symlink that is only an existing
// regular note: a shared vault may hold "Inbox.md -> ~/.bashrc", and a dangling link must not
// make a file wherever it points.
std::optional<QString> writableTarget(const QString &path, FileError *error)
{
    const std::optional<QString> resolved = AtomicWriter::resolveTarget(path, error);
    if (!resolved)
        return std::nullopt;
    struct stat link = {};
    if (::lstat(QFile::encodeName(path).constData(), &link) != 0 || !S_ISLNK(link.st_mode))
        return resolved;
    struct stat target = {};
    if (::stat(QFile::encodeName(*resolved).constData(), &target) != 0) {
        *error = FileError::fromErrno(errno, *resolved);
        return std::nullopt;
    }
    if (!S_ISREG(target.st_mode) || !resolved->endsWith(u".md"_s, Qt::CaseInsensitive)) {
        *error = FileError::fromErrno(EPERM, *resolved);
        return std::nullopt;
    }
    return resolved;
}

} // namespace

SafeFileWriter::SafeFileWriter(KnownNoteVersions &versions)
    : m_versions(versions)
{
}

// How long to wait before the file of `stamp` counts as settled (0: it does). A time far in
// the future (a file copied from a skewed clock) never settles by waiting, so it counts too.
qint64 SafeFileWriter::unsettledForNs(const QString &path, const FileStamp &stamp) const
{
    const qint64 quietNs = quietFor(m_versions, path, stamp);
    const qint64 age = wallClockNs() - stamp.mtimeNs;
    return age > -settleNs && age < quietNs ? quietNs - age : 0;
}

std::optional<QString> SafeFileWriter::decodeUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<FileStamp> SafeFileWriter::modificationDate(const QString &path, FileError *error)
{
    return FileStamp::of(path, error);
}

std::optional<SafeFileWriter::StableText> SafeFileWriter::readStable(
    const QString &path, Error *error) const
{
    const auto fail = [error](const FileError &cause) {
        if (error)
            *error = Error::io(cause);
        return std::nullopt;
    };

    qint64 waitedNs = 0;
    for (int attempt = 0; attempt < readAttempts; ++attempt) {
        FileError cause;
        std::optional<FileStamp> before = modificationDate(path, &cause);
        for (qint64 wait = before ? unsettledForNs(path, *before) : 0; wait > 0;
             wait = before ? unsettledForNs(path, *before) : 0) {
            if (waitedNs >= settleBudgetNs)
                return fail({ FileError::Kind::Unstable, 0, path });
            std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
            waitedNs += wait;
            before = modificationDate(path, &cause);
        }
        if (!before)
            return fail(cause);
        const std::optional<QByteArray> bytes = PosixFile::readAll(path, &cause);
        if (!bytes)
            return fail(cause);
        if (m_afterReadHook)
            m_afterReadHook(path);
        const std::optional<FileStamp> after = modificationDate(path, &cause);
        if (!after)
            return fail(cause);
        if (!before->sameVersion(*after))
            continue; // changed while being read: this text may be a mix of two versions
        std::optional<QString> text = decodeUtf8(*bytes);
        if (!text)
            return fail({ FileError::Kind::InvalidEncoding, 0, path });
        m_versions.recordRead(path, *after, *text);
        return StableText { std::move(*text), *after };
    }
    return fail({ FileError::Kind::Unstable, 0, path });
}

SafeFileWriter::Commit SafeFileWriter::commit(const QString &text, const QString &path,
    const std::optional<FileStamp> &expectedMtime, FileError *error) const
{
    const std::optional<QString> target = writableTarget(path, error);
    if (!target)
        return Commit::Failed;
    const QByteArray targetName = QFile::encodeName(*target);
    const auto failed = [error, &target](int code) {
        *error = FileError::fromErrno(code, *target);
        return Commit::Failed;
    };
    const auto written = [this, &path, &text](const std::optional<FileStamp> &ours) {
        if (ours)
            m_versions.recordWritten(path, *ours, text);
        return Commit::Written;
    };

    // The file being replaced stays open to the end, so a save into it (rather than by
    // rename) is seen even after it lost its name.
    const Descriptor read(
        ::open(targetName.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (read.get() < 0) {
        if (errno != ENOENT)
            return failed(errno);
        // Nothing there: the note is created, and one that appears meanwhile is never replaced.
        const std::optional<QString> staged
            = AtomicWriter::stage(*target, text.toUtf8(), std::nullopt, error);
        if (!staged)
            return Commit::Failed;
        const std::optional<FileStamp> created = FileStamp::of(*staged);
        if (!AtomicWriter::moveNew(*staged, *target, error)) {
            ::unlink(QFile::encodeName(*staged).constData());
            return Commit::Failed;
        }
        AtomicWriter::syncFolder(QFileInfo(*target).path());
        return written(created);
    }

    struct stat readInfo = {};
    if (::fstat(read.get(), &readInfo) != 0)
        return failed(errno);
    if (!S_ISREG(readInfo.st_mode))
        return failed(S_ISDIR(readInfo.st_mode) ? EISDIR : EINVAL);
    // Replacing a file by rename needs no write permission on it: a note its owner made
    // read-only would be overwritten all the same.
    if ((readInfo.st_mode & 0222) == 0 || ::access(targetName.constData(), W_OK) != 0)
        return failed(EACCES);

    // Without a stamp there is nothing to compare against, and the write goes ahead.
    const std::optional<FileStamp> expected
        = expectedMtime && FileStamp::ofDescriptor(read.get(), *target) ? expectedMtime
                                                                        : std::nullopt;
    const auto readIsUnchanged = [&] {
        const std::optional<FileStamp> now = FileStamp::ofDescriptor(read.get(), *target);
        return !expected || (now && expected->sameVersion(*now));
    };
    const auto readIsAtName = [&](const QByteArray &name) {
        struct stat there = {};
        return ::lstat(name.constData(), &there) == 0 && sameFile(there, readInfo);
    };
    if (!readIsUnchanged())
        return Commit::Conflict;

    QByteArray data = text.toUtf8();
    if (startsWithByteOrderMark(read.get()) && !text.startsWith(QChar(0xFEFF)))
        data.prepend(byteOrderMark);
    const std::optional<QString> staged
        = AtomicWriter::stage(*target, data, readInfo.st_mode & 07777, error);
    if (!staged)
        return Commit::Failed;
    const QByteArray stagedName = QFile::encodeName(*staged);
    struct stat ours = {};
    ::lstat(stagedName.constData(), &ours);
    const std::optional<FileStamp> ourStamp = FileStamp::of(*staged);

    // The last look before the swap: writing the temporary file took long enough for another
    // program to save in between.
    if (expected && (!readIsUnchanged() || !readIsAtName(targetName))) {
        ::unlink(stagedName.constData());
        return Commit::Conflict;
    }
    if (m_beforeSwapHook)
        m_beforeSwapHook(path);
    if (!exchange(stagedName, targetName)) {
        const int code = errno;
        if (code != EINVAL && code != ENOSYS) {
            ::unlink(stagedName.constData());
            return failed(code);
        }
        // No exchange on this file system: the look just above was the last one.
        if (::rename(stagedName.constData(), targetName.constData()) != 0) {
            const int renameCode = errno;
            ::unlink(stagedName.constData());
            return failed(renameCode);
        }
        AtomicWriter::syncFolder(QFileInfo(*target).path());
        return written(ourStamp);
    }

    // The displaced file now has the temporary name. Unless it is the version that was read,
    // untouched, another program saved in the moment before the swap, or is still saving into
    // it: its save goes back, and the caller gets it as a conflict to apply its change to.
    const auto putBack = [&] {
        if (exchange(stagedName, targetName)) {
            struct stat back = {};
            if (::lstat(stagedName.constData(), &back) == 0 && !sameFile(back, ours)) {
                // Ours was replaced meanwhile by a newer outside save: that one stays.
                exchange(stagedName, targetName);
            }
            ::unlink(stagedName.constData());
        } else {
            log().error(u"Could not put back the outside save of %1 kept as %2", Log::priv(path),
                Log::priv(*staged));
        }
        return Commit::Conflict;
    };
    if (expected && (!readIsAtName(stagedName) || !readIsUnchanged()))
        return putBack();
    if (expected) {
        const std::optional<KnownNoteVersions::Version> known = m_versions.lookup(path);
        const bool ownWrite = known && known->written && known->written->sameVersion(*expected);
        if (!displacedStaysUntouched(read.get(), *expected, ownWrite, readIsUnchanged))
            return putBack();
    }
    ::unlink(stagedName.constData());
    AtomicWriter::syncFolder(QFileInfo(*target).path());
    return written(ourStamp);
}

bool SafeFileWriter::write(const QString &text, const QString &path,
    const std::optional<FileStamp> &expectedMtime, Error *error) const
{
    FileError cause;
    switch (commit(text, path, expectedMtime, &cause)) {
    case Commit::Written:
        return true;
    case Commit::Conflict: {
        Error readError;
        const std::optional<StableText> now = readStable(path, &readError);
        if (error)
            *error = now ? Error::conflict(now->text, now->mtime) : readError;
        return false;
    }
    case Commit::Failed:
        break;
    }
    log().error(u"Atomic write failed for %1: %2", Log::priv(path), Log::priv(cause.description()));
    if (error)
        *error = Error::io(cause);
    return false;
}

void SafeFileWriter::setAfterReadHookForTesting(PathHook hook)
{
    m_afterReadHook = std::move(hook);
}

void SafeFileWriter::setBeforeSwapHookForTesting(PathHook hook)
{
    m_beforeSwapHook = std::move(hook);
}

} // namespace Quorrel
