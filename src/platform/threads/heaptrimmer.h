#pragma once
// Gives the heap's free pages back to the system once bulk work has settled: glibc keeps what a
// scan's, a cache load's or a reconcile's temporaries freed, in each thread's arena, and that
// would count as the program's memory for the rest of the run. Any thread requests; the timer
// lives on the thread that owns the object (the main thread for the shell's).

#include <atomic>
#include <chrono>
#include <functional>

#include <QObject>
#include <QTimer>

namespace Quorrel {

class WorkQueues;

class HeapTrimmer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HeapTrimmer)

public:
    // Long enough that a publication's list build, reconcile and search sync all fall inside
    // one burst; trimming between them would only give back pages the next step takes again.
    static constexpr std::chrono::milliseconds settleDelay { 2000 };

    // `trim` runs once `delay` passed without another request.
    HeapTrimmer(
        std::chrono::milliseconds delay, std::function<void()> trim, QObject *parent = nullptr);

    // Gives the free pages back on `queues`' utility pool; `queues` must outlive the object.
    HeapTrimmer(std::chrono::milliseconds delay, WorkQueues &queues, QObject *parent = nullptr);

    // Starts the wait again; from any thread.
    void request();
    // How often `trim` ran.
    int trimCount() const { return m_trims.load(); }

private:
    QTimer m_timer;
    std::function<void()> m_trim;
    std::atomic<int> m_trims { 0 };
};

} // namespace Quorrel
