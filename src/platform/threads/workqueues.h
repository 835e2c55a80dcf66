#pragma once
// The process's two worker pools: user-initiated work (scans, cache loads, the edit pipeline)
// and utility work (saving caches). Made once by the shell and handed down; tests make their
// own. Any thread may submit.

#include <functional>

#include <QThreadPool>

namespace Quorrel {

class WorkQueues final {
public:
    WorkQueues();
    // Waits for the work still running on either pool.
    ~WorkQueues();
    Q_DISABLE_COPY_MOVE(WorkQueues)

    QThreadPool &userInitiated() { return m_userInitiated; }
    QThreadPool &utility() { return m_utility; }

    // Shorthands for pool.start(work).
    void asyncUserInitiated(std::function<void()> work);
    void asyncUtility(std::function<void()> work);

    // Waits until both pools have finished all their work.
    void drain();

private:
    QThreadPool m_userInitiated;
    QThreadPool m_utility;
};

} // namespace Quorrel
