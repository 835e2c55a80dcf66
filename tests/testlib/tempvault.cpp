/*
 * Builds and edits a throwaway vault, largely through direct system calls, so that a test controls
 * inodes, permission bits and nanosecond times. Callers name files relative to the root, and
 * path() turns each name into an absolute one. System calls that fail end the run through check(),
 * so a test can rely on the state it asked for.
 */
#include "testlib/tempvault.h"

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorrel::Test {

using namespace Qt::StringLiterals;

namespace {

// Test helpers cannot return QVERIFY's failure, so a broken fixture stops the test run with
// a message naming what failed.
void check(bool ok, const char *what, const QString &path)
{
    if (!ok) {
        const QByteArray message = QByteArray("TempVault: ") + what + " failed for "
            + QFile::encodeName(path) + ": " + std::strerror(errno);
        // qFail() puts the failure into the test's own log first, since qFatal() then aborts the
        // process.
        QTest::qFail(message.constData(), __FILE__, __LINE__);
        qFatal("%s", message.constData());
    }
}

struct statx statOf(const QString &path)
{
    struct statx buffer = {};
    const QByteArray name = QFile::encodeName(path);
    // With flags of 0 statx() follows symlinks, so time, inode and mode are those of the target.
    check(
        ::statx(AT_FDCWD, name.constData(), 0, STATX_MTIME | STATX_INO | STATX_MODE, &buffer) == 0,
        "statx", path);
    return buffer;
}

} // namespace

TempVault::TempVault(std::initializer_list<Note> notes, Marker marker)
    : m_dir(QDir::tempPath() + u"/qrl-vault-XXXXXX"_s)
{
    check(m_dir.isValid(), "creating the vault folder", m_dir.path());
    if (marker == Marker::ObsidianFolder)
        makeFolder(u".obsidian"_s);
    // Entries are made in list order, so a later note with the same path overwrites an earlier
    // one.
    for (const Note &note : notes) {
        if (note.path.endsWith(u'/'))
            makeFolder(note.path);
        else
            write(note.path, note.bytes);
    }
}

QString TempVault::root() const
{
    return m_dir.path();
}

QString TempVault::path(const QString &relativePath) const
{
    // Without this the root would come back with a trailing "/". entries() relies on it when
    // called without an argument.
    if (relativePath.isEmpty())
        return root();
    return root() + u'/' + relativePath;
}

void TempVault::write(const QString &relativePath, const QByteArray &bytes) const
{
    const QString full = path(relativePath);
    // The result is not looked at here: a folder that could not be made shows up as a failed open
    // below.
    QDir().mkpath(QFileInfo(full).path());
    const QByteArray name = QFile::encodeName(full);
    // O_TRUNC empties an existing file but keeps its inode, and a symlink is followed to its
    // target. The umask may take bits away from 0644 for a new file.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(fd >= 0, "open", full);
    // A write that takes only part of the bytes counts as a failure too.
    check(::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size()), "write",
        full);
    check(::close(fd) == 0, "close", full);
}

void TempVault::write(const QString &relativePath, const QString &text) const
{
    write(relativePath, text.toUtf8());
}

void TempVault::replace(const QString &relativePath, const QByteArray &bytes) const
{
    // The temporary file lies in the target's own folder because rename() cannot cross file
    // systems. Its random name keeps it from hitting an existing note.
    const QString full = path(relativePath);
    const QString temporary = QFileInfo(full).path() + u"/.tempvault-"_s
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // write() expects a path below the root, so the absolute temporary name is made relative
    // again.
    const QString relativeTemporary = QDir(root()).relativeFilePath(temporary);
    write(relativeTemporary, bytes);
    check(::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(full).constData())
            == 0,
        "rename", full);
}

QByteArray TempVault::read(const QString &relativePath) const
{
    QFile file(path(relativePath));
    check(file.open(QIODevice::ReadOnly), "open for reading", file.fileName());
    return file.readAll();
}

QString TempVault::readText(const QString &relativePath) const
{
    return QString::fromUtf8(read(relativePath));
}

bool TempVault::exists(const QString &relativePath) const
{
    // lstat() does not follow links, so a dangling symlink counts as existing.
    struct stat info = {};
    return ::lstat(QFile::encodeName(path(relativePath)).constData(), &info) == 0;
}

void TempVault::remove(const QString &relativePath) const
{
    const QString full = path(relativePath);
    // unlink() removes a symlink itself and not its target, and it fails on a folder.
    check(::unlink(QFile::encodeName(full).constData()) == 0, "unlink", full);
}

void TempVault::makeFolder(const QString &relativePath) const
{
    const QString full = path(relativePath);
    check(QDir().mkpath(full), "mkpath", full);
}

void TempVault::symlink(const QString &linkPath, const QString &target) const
{
    const QString full = path(linkPath);
    QDir().mkpath(QFileInfo(full).path());
    check(
        ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(full).constData()) == 0,
        "symlink", full);
}

QStringList TempVault::entries(const QString &relativeFolder) const
{
    // QDir::System brings in dangling symlinks and pipes, which a listing without it leaves out.
    return QDir(path(relativeFolder))
        .entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

qint64 TempVault::mtimeNs(const QString &relativePath) const
{
    const struct statx info = statOf(path(relativePath));
    return qint64(info.stx_mtime.tv_sec) * 1'000'000'000 + info.stx_mtime.tv_nsec;
}

void TempVault::setMtimeNs(const QString &relativePath, qint64 nanoseconds) const
{
    const QString full = path(relativePath);
    // Division rounds towards zero, but tv_nsec must lie between 0 and 999,999,999. A time of -1
    // ns gives 0 s and -1 ns here, and the correction below makes it -1 s and 999,999,999 ns.
    qint64 seconds = nanoseconds / 1'000'000'000;
    qint64 rest = nanoseconds % 1'000'000'000;
    if (rest < 0) {
        rest += 1'000'000'000;
        --seconds;
    }
    // The first entry is the access time, which UTIME_OMIT leaves as it is.
    const struct timespec times[2] = { { 0, UTIME_OMIT }, { time_t(seconds), long(rest) } };
    check(::utimensat(AT_FDCWD, QFile::encodeName(full).constData(), times, 0) == 0, "utimensat",
        full);
}

void TempVault::shiftMtimeNs(const QString &relativePath, qint64 deltaNs) const
{
    setMtimeNs(relativePath, mtimeNs(relativePath) + deltaNs);
}

quint64 TempVault::inode(const QString &relativePath) const
{
    return statOf(path(relativePath)).stx_ino;
}

unsigned TempVault::mode(const QString &relativePath) const
{
    // The mask drops the file-type bits: 0100644 for a regular file becomes 0644.
    return statOf(path(relativePath)).stx_mode & 07777;
}

void TempVault::setMode(const QString &relativePath, unsigned mode) const
{
    const QString full = path(relativePath);
    check(::chmod(QFile::encodeName(full).constData(), mode) == 0, "chmod", full);
}

} // namespace Quorrel::Test
