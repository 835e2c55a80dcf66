/*
 * Plays a slow writer: the constructor empties the file, and readers find it empty until the
 * thread has slept and written the content.
 */
#include "testlib/stalledinplacesave.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace Quorrel::Test {

// Without O_CREAT the file must already exist, otherwise the run aborts below.
StalledInPlaceSave::StalledInPlaceSave(
    const QString &path, QByteArray content, std::chrono::milliseconds stall)
    : m_fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC))
{
    if (m_fd < 0)
        qFatal("StalledInPlaceSave: cannot open %s", qPrintable(path));
    m_writer = std::thread([fd = m_fd, content = std::move(content), stall] {
        std::this_thread::sleep_for(stall);
        // write() may take fewer bytes than asked, so each turn goes on from `done`; an error ends
        // the loop early.
        for (qsizetype done = 0; done < content.size();) {
            const ssize_t n
                = ::write(fd, content.constData() + done, size_t(content.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::close(fd);
    });
}

StalledInPlaceSave::~StalledInPlaceSave()
{
    finish();
}

void StalledInPlaceSave::finish()
{
    // A second call, such as the destructor's after the test's own, finds nothing left to join.
    if (m_writer.joinable())
        m_writer.join();
}

} // namespace Quorrel::Test
