#pragma once
// Runs one piece of work on the calling thread and on the threads of a shared pool that are
// free right now, so overlapping jobs share the cores instead of each starting its own
// threads. The work must be safe to run several times at once and return once nothing is left.

#include <condition_variable>
#include <functional>
#include <mutex>

#include <QThreadPool>

namespace Quorrel {

class ParallelWork final {
public:
    // Starts a copy of `work` on up to `helpers` threads of `pool` that are idle now (none when
    // all are busy); what it refers to must outlive the object.
    ParallelWork(QThreadPool &pool, int helpers, std::function<void()> work);
    // Waits for the helpers.
    ~ParallelWork();
    Q_DISABLE_COPY_MOVE(ParallelWork)

    // How many helpers started.
    int helpers() const { return m_started; }
    // Waits until every helper has returned.
    void wait();

    // Runs `work` here and on the helpers, and returns when all are done.
    static void run(QThreadPool &pool, int helpers, const std::function<void()> &work);

private:
    const std::function<void()> m_work;
    std::mutex m_mutex;
    std::condition_variable m_done;
    int m_running = 0;
    int m_started = 0;
};

} // namespace Quorrel
