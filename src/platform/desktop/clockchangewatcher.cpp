#include "platform/desktop/clockchangewatcher.h"

#include <cerrno>
#include <cstdint>

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

namespace Quorrel {

namespace {

// 2100-01-01: a deadline that never comes, so the timer only ever ends by being cancelled.
constexpr time_t farFuture = 4102444800;

} // namespace

ClockChangeWatcher::ClockChangeWatcher(QObject *parent)
    : QObject(parent)
{
    // The kernel cancels an absolute real-time timer armed with TFD_TIMER_CANCEL_ON_SET
    // whenever the real-time clock is set or jumps after a resume; the cancel wakes a read.
    m_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0)
        return;
    if (!arm()) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ClockChangeWatcher::readChange);
}

ClockChangeWatcher::~ClockChangeWatcher()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ClockChangeWatcher::arm()
{
    itimerspec timer = {};
    timer.it_value.tv_sec = farFuture;
    return ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &timer, nullptr)
        == 0;
}

void ClockChangeWatcher::readChange()
{
    std::uint64_t expirations = 0;
    const ssize_t got = ::read(m_fd, &expirations, sizeof expirations);
    if (got >= 0 || errno != ECANCELED)
        return;
    // A cancelled timer stays cancelled until it is armed again.
    arm();
    Q_EMIT clockChanged();
}

} // namespace Quorrel
