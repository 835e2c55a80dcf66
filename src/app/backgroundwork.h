#pragma once
// The work the application state's parts hand to other threads and the results that come back
// to the main thread, counted so that tests can wait until all of it is done. The activity count
// is main-thread only; the pending count is shared with the workers.

#include <atomic>
#include <memory>

#include <QtGlobal>

namespace Quorrel {

class BackgroundWork final {
    Q_DISABLE_COPY_MOVE(BackgroundWork)

public:
    BackgroundWork() = default;

    // A result came back to the main thread.
    void noteActivity() { ++m_activity; }
    quint64 activity() const { return m_activity; }
    // Counted up before work is queued and down, on any thread, once it ran: the work holds it
    // by this pointer, which may outlive the counter's owner.
    const std::shared_ptr<std::atomic<int>> &pending() const { return m_pending; }

private:
    quint64 m_activity = 0;
    std::shared_ptr<std::atomic<int>> m_pending = std::make_shared<std::atomic<int>>(0);
};

} // namespace Quorrel
