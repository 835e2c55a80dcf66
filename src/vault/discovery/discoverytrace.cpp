#include "vault/discovery/discoverytrace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/apppaths.h"
#include "platform/files/posixfile.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

DiscoveryTrace::DiscoveryTrace(const Clock &clock, const QString &filePath, qint64 sizeCap)
    : m_clock(clock)
    , m_filePath(filePath)
    , m_sizeCap(sizeCap)
    , m_log(u"VaultManager")
{
}

QString DiscoveryTrace::defaultFilePath()
{
    // Qt 6.4 has no state location; the XDG rule: an unset or relative value means the default.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!state.startsWith(u'/'))
        state = QDir::homePath() + u"/.local/state"_s;
    return state + u'/' + AppPaths::bundleIdentifier() + u"/drifmoor.log"_s;
}

QByteArray DiscoveryTrace::line(const QDateTime &time, const QString &message)
{
    return '[' + time.toUTC().toString(Qt::ISODate).toUtf8() + "] " + message.toUtf8() + '\n';
}

void DiscoveryTrace::append(QStringView format, std::initializer_list<Log::Value> values) const
{
    const QString message = Log::render(format, values, true);
    const QByteArray text = line(m_clock.now(), message);
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = QFile::encodeName(m_filePath);
    // The trace holds vault paths: only the user may read it, and a symlink planted in its
    // place is refused rather than followed. Returns the size of the regular file opened.
    const auto open = [&path](qint64 &size) {
        const int fd = ::open(path.constData(),
            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        struct stat info = {};
        if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(fd);
            return -1;
        }
        size = info.st_size;
        return fd;
    };
    qint64 size = 0;
    int fd = open(size);
    if (fd >= 0 && size > 0 && size + text.size() > m_sizeCap) {
        // Full: it becomes the one earlier trace kept, replacing the one before.
        ::close(fd);
        ::rename(path.constData(), QFile::encodeName(previousFilePath()).constData());
        fd = open(size);
    }
    if (fd >= 0) {
        PosixFile::writeAll(fd, text);
        ::close(fd);
    }
    {
        const std::lock_guard lock(m_mutex);
        // Bounded: a long session with ever new messages starts afresh.
        if (m_logged.size() >= 1024)
            m_logged.clear();
        if (m_logged.contains(message))
            return;
        m_logged.insert(message);
    }
    m_log.write(Log::Level::Info, format, values);
}

} // namespace Quorrel
