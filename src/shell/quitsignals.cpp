#include "shell/quitsignals.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/logging/log.h"

namespace Quorrel {

namespace {

constexpr std::array<int, 3> quitSignalNumbers { SIGTERM, SIGINT, SIGHUP };

// Written by the handler: only async-signal-safe calls may touch it.
volatile sig_atomic_t writeEnd = -1;
std::array<struct sigaction, quitSignalNumbers.size()> previousActions {};

void handleSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (writeEnd >= 0) {
        // A full socket already holds a wake-up; nothing else to do about a failure here.
        [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
{
    // A handler may do next to nothing; a byte on a socket wakes the event loop, which then
    // quits as the Quit command does.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_sockets) != 0) {
        Log(u"AppDelegate")
            .error(u"Cannot catch quit signals: %1", QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    writeEnd = m_sockets[0];
    m_notifier = std::make_unique<QSocketNotifier>(m_sockets[1], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &QuitSignals::readSignal);
    struct sigaction action = {};
    action.sa_handler = &handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < quitSignalNumbers.size(); ++i)
        ::sigaction(quitSignalNumbers[i], &action, &previousActions[i]);
    m_installed = true;
}

QuitSignals::~QuitSignals()
{
    if (m_installed) {
        for (std::size_t i = 0; i < quitSignalNumbers.size(); ++i)
            ::sigaction(quitSignalNumbers[i], &previousActions[i], nullptr);
    }
    writeEnd = -1;
    m_notifier.reset();
    for (const int fd : m_sockets) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool QuitSignals::isInstalled() const
{
    return m_installed;
}

void QuitSignals::readSignal()
{
    unsigned char byte = 0;
    bool any = false;
    int last = 0;
    while (::read(m_sockets[1], &byte, 1) == 1) {
        any = true;
        last = byte;
    }
    if (!any)
        return;
    Log(u"AppDelegate").info(u"Quitting on signal %1", last);
    Q_EMIT received(last);
    QCoreApplication::quit();
}

} // namespace Quorrel
