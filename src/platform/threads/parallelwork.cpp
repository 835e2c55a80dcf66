/*
 * Counts running helpers under a mutex, so that waiting and destruction last until the count is
 * back at zero.
 */
#include "platform/threads/parallelwork.h"

namespace Quorrel {

ParallelWork::ParallelWork(QThreadPool &pool, int helpers, std::function<void()> work)
    : m_work(std::move(work))
{
    for (int i = 0; i < helpers; ++i) {
        {
            // Counted before the start, since a helper may finish before tryStart() returns.
            std::lock_guard lock(m_mutex);
            ++m_running;
        }
        const bool started = pool.tryStart([this] {
            m_work();
            std::lock_guard lock(m_mutex);
            // Notified under the lock, so a waiting destructor cannot free m_done while it is in
            // use.
            if (--m_running == 0)
                m_done.notify_all();
        });
        if (!started) {
            std::lock_guard lock(m_mutex);
            --m_running;
            break;
        }
        ++m_started;
    }
}

ParallelWork::~ParallelWork()
{
    wait();
}

void ParallelWork::wait()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_running == 0; });
}

void ParallelWork::run(QThreadPool &pool, int helpers, const std::function<void()> &work)
{
    ParallelWork helping(pool, helpers, work);
    work();
    helping.wait();
}

} // namespace Quorrel
