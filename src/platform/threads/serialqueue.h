#pragma once
// A named serial queue: one worker thread that runs submitted work one item at a time, in
// the order submitted (first in, first out). Any thread may submit; the queue owns its thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include <QString>

namespace Quorrel {

class SerialQueue final {
public:
    using Work = std::function<void()>;

    // How its thread competes for the processors with the others.
    enum class Priority {
        normal,
        // Work nobody waits to see: the thread gives way whenever the processors are all
        // taken, and runs at full speed when they are not.
        background,
    };

    // `label` names the queue ("com.pellwick.quorrel.indexer") and, shortened, its thread.
    explicit SerialQueue(const QString &label, Priority priority = Priority::normal);
    // Runs the work already queued, drops delayed work not yet due, then joins the thread.
    ~SerialQueue();
    Q_DISABLE_COPY_MOVE(SerialQueue)

    QString label() const;

    // Queues `work` and returns at once.
    void async(Work work);
    // Queues `work` once `delay` has passed (it then runs after what is queued by that time).
    void asyncAfter(std::chrono::milliseconds delay, Work work);

    // Runs `work` on the queue and waits for it; returns its result. Called on the queue
    // itself, it runs `work` at once (waiting would never end).
    template <typename F> std::invoke_result_t<F> sync(F &&work)
    {
        using R = std::invoke_result_t<F>;
        if (isCurrent())
            return work();
        if constexpr (std::is_void_v<R>) {
            runAndWait([&work] { work(); });
        } else {
            std::optional<R> result;
            runAndWait([&work, &result] { result.emplace(work()); });
            return std::move(*result);
        }
    }

    // True on this queue's worker thread.
    bool isCurrent() const;

    // For tests: waits until nothing is queued or running (work queued meanwhile, also by
    // the work itself, is waited for too). Delayed work not yet due is not waited for.
    // Never call it on the queue itself.
    void drain();
    // For tests: makes every delayed item due now (they join the queue in order of their
    // due time), then drains.
    void flushDelayed();
    // The number of delayed items not yet due.
    int pendingDelayedCount() const;

private:
    struct Delayed {
        std::chrono::steady_clock::time_point due;
        quint64 sequence;
        Work work;
    };

    void runAndWait(const Work &work);
    void run(Priority priority);
    void promoteDueLocked(std::chrono::steady_clock::time_point now);

    const QString m_label;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Work> m_items;
    std::vector<Delayed> m_delayed;
    quint64 m_sequence = 0;
    bool m_running = false;
    bool m_stopping = false;
    std::thread::id m_workerId;
    std::thread m_thread;
};

} // namespace Quorrel
