/*
 * Makes compact JSON records that tie an absolute path to the device and inode found there, and
 * resolves one by looking the path up again and comparing both numbers. Access is counted
 * separately: startAccess() tests readability and raises the counters, stopAccess() lowers them,
 * and neither consults a grant. The counters, the map per path and the replaceable check share one
 * mutex, which is not held during a disk lookup or while the check runs.
 */
#include "platform/files/foldergrants.h"

#include <cerrno>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <unistd.h>

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

constexpr int recordVersion = 1;

struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
};

std::optional<Identity> identityOf(const QString &path, FolderGrantError *error)
{
    struct stat buffer = {};
    if (::stat(QFile::encodeName(path).constData(), &buffer) != 0) {
        if (error)
            *error = { FolderGrantError::Kind::System, FileError::fromErrno(errno, path) };
        return std::nullopt;
    }
    return Identity { quint64(buffer.st_dev), quint64(buffer.st_ino) };
}

void setMalformed(FolderGrantError *error)
{
    if (error)
        *error = { FolderGrantError::Kind::Malformed, FileError() };
}

// Device and inode numbers are 64-bit; JSON numbers lose precision beyond 2^53.
std::optional<quint64> numberFrom(const QJsonValue &value)
{
    // Only text is accepted, so a record with plain JSON numbers is malformed, as is text that
    // does not parse or exceeds 64 bits.
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    const quint64 number = value.toString().toULongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

} // namespace

QString FolderGrantError::description() const
{
    if (kind == Kind::Malformed)
        return u"The stored permission is not valid."_s;
    return file.description();
}

std::optional<QByteArray> FolderGrants::create(const QString &path, FolderGrantError *error) const
{
    // A relative path would name another item once the working folder changed; resolve() refuses
    // one too.
    if (!path.startsWith(u'/')) {
        if (error)
            *error = { FolderGrantError::Kind::System, FileError::fromErrno(EINVAL, path) };
        return std::nullopt;
    }
    const std::optional<Identity> identity = identityOf(path, error);
    if (!identity)
        return std::nullopt;
    const QJsonObject record {
        { u"version"_s, recordVersion },
        { u"path"_s, path },
        { u"device"_s, QString::number(identity->device) },
        { u"inode"_s, QString::number(identity->inode) },
    };
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

std::optional<FolderGrants::Resolution> FolderGrants::resolve(
    const QByteArray &grant, FolderGrantError *error) const
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(grant, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        setMalformed(error);
        return std::nullopt;
    }
    const QJsonObject record = document.object();
    const QString path = record.value(u"path"_s).toString();
    const std::optional<quint64> device = numberFrom(record.value(u"device"_s));
    const std::optional<quint64> inode = numberFrom(record.value(u"inode"_s));
    // Absent members need no checks of their own: a missing version reads as 0 and a missing path
    // as empty text, and both fail here.
    if (record.value(u"version"_s).toInt() != recordVersion || !path.startsWith(u'/') || !device
        || !inode) {
        setMalformed(error);
        return std::nullopt;
    }
    const std::optional<Identity> current = identityOf(path, error);
    if (!current)
        return std::nullopt;
    // One differing number is enough: a record with inode 10 whose path now leads to inode 12
    // still resolves, marked stale.
    return Resolution { path, current->device != *device || current->inode != *inode };
}

bool FolderGrants::isReadableOnDisk(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat buffer = {};
    if (::stat(encoded.constData(), &buffer) != 0)
        return false;
    // A folder needs read permission to list its names and search permission to reach the items in
    // it.
    const int mode = S_ISDIR(buffer.st_mode) ? R_OK | X_OK : R_OK;
    return ::access(encoded.constData(), mode) == 0;
}

bool FolderGrants::isReadable(const QString &path) const
{
    ReadableCheck check;
    {
        // The check is copied out so that it runs unlocked: it may be slow or call back into this
        // object without a deadlock.
        std::lock_guard lock(m_mutex);
        check = m_check;
    }
    return check ? check(path) : isReadableOnDisk(path);
}

void FolderGrants::setReadableCheck(ReadableCheck check)
{
    std::lock_guard lock(m_mutex);
    m_check = std::move(check);
}

bool FolderGrants::startAccess(const QString &path)
{
    // Tested before locking, because isReadable() takes the same non-recursive mutex.
    const bool readable = isReadable(path);
    std::lock_guard lock(m_mutex);
    if (!readable) {
        ++m_refused;
        return false;
    }
    ++m_starts;
    ++m_outstanding[path];
    return true;
}

// A stop without a start inserts 0 for the path and lowers it to -1, which stays in the map; the
// last balanced stop reaches 0 and removes the entry.
void FolderGrants::stopAccess(const QString &path)
{
    std::lock_guard lock(m_mutex);
    ++m_stops;
    // A count below zero stays visible: it is an unbalanced stop.
    if (--m_outstanding[path] == 0)
        m_outstanding.remove(path);
}

int FolderGrants::startCount() const
{
    std::lock_guard lock(m_mutex);
    return m_starts;
}

int FolderGrants::refusedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_refused;
}

int FolderGrants::stopCount() const
{
    std::lock_guard lock(m_mutex);
    return m_stops;
}

int FolderGrants::outstandingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_starts - m_stops;
}

int FolderGrants::outstandingCount(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    // A path without an entry gives 0, and the lookup adds none.
    return m_outstanding.value(path);
}

} // namespace Quorrel
