/*
 * Runs work on one thread that loops over a queue and moves delayed items into it as they fall
 * due. One mutex guards both containers and the flags, and is released while an item runs, so that
 * work may submit more. Submitting wakes the worker; the worker signals m_idle when an item leaves
 * the queue empty. The stop flag is looked at only once the queue is empty, which is why queued
 * work still runs during destruction.
 */
#include "platform/threads/serialqueue.h"

#include <algorithm>

#include <pthread.h>
#include <sys/resource.h>

namespace Quorrel {

namespace {

// Enough that a busy pool of normal threads takes nearly all of the processors' time from it.
constexpr int backgroundNiceness = 10;

} // namespace

SerialQueue::SerialQueue(const QString &label, Priority priority)
    : m_label(label)
{
    m_thread = std::thread([this, priority] { run(priority); });
    std::lock_guard lock(m_mutex);
    m_workerId = m_thread.get_id();
    // Thread names are limited to 15 bytes; the end of a dotted label says the most.
    const QByteArray name = m_label.toUtf8().right(15);
    // Cut after the conversion to UTF-8, because the limit counts bytes: a 28-byte label loses its
    // first 13.
    pthread_setname_np(m_thread.native_handle(), name.constData());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_delayed.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

QString SerialQueue::label() const
{
    return m_label;
}

void SerialQueue::async(Work work)
{
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(work));
    }
    m_wake.notify_all();
}

void SerialQueue::asyncAfter(std::chrono::milliseconds delay, Work work)
{
    {
        std::lock_guard lock(m_mutex);
        m_delayed.push_back(
            { std::chrono::steady_clock::now() + delay, m_sequence++, std::move(work) });
    }
    m_wake.notify_all();
}

bool SerialQueue::isCurrent() const
{
    std::lock_guard lock(m_mutex);
    return std::this_thread::get_id() == m_workerId;
}

void SerialQueue::runAndWait(const Work &work)
{
    // These live on the caller's stack, so the worker signals while it holds doneMutex: the caller
    // cannot return and destroy them before the notification is done.
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool done = false;
    async([&] {
        work();
        std::lock_guard lock(doneMutex);
        done = true;
        doneSignal.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneSignal.wait(lock, [&] { return done; });
}

void SerialQueue::drain()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_items.empty() && !m_running; });
}

void SerialQueue::flushDelayed()
{
    {
        std::lock_guard lock(m_mutex);
        // No due time lies after the maximum, so every delayed item is promoted.
        promoteDueLocked(std::chrono::steady_clock::time_point::max());
    }
    m_wake.notify_all();
    drain();
}

int SerialQueue::pendingDelayedCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_delayed.size());
}

void SerialQueue::promoteDueLocked(std::chrono::steady_clock::time_point now)
{
    std::vector<Delayed> due;
    // Partitioning gathers the due items at the back but may shuffle them, so they are sorted
    // before they are queued. Of two items due at the same instant with sequences 4 and 5, the 4
    // runs first.
    auto it = std::partition(
        m_delayed.begin(), m_delayed.end(), [now](const Delayed &item) { return item.due > now; });
    std::move(it, m_delayed.end(), std::back_inserter(due));
    m_delayed.erase(it, m_delayed.end());
    std::sort(due.begin(), due.end(), [](const Delayed &a, const Delayed &b) {
        return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
    for (Delayed &item : due)
        m_items.push_back(std::move(item.work));
}

void SerialQueue::run(Priority priority)
{
    // On Linux a nice value is the calling thread's own, not the process's.
    if (priority == Priority::background)
        setpriority(PRIO_PROCESS, 0, getpriority(PRIO_PROCESS, 0) + backgroundNiceness);
    std::unique_lock lock(m_mutex);
    for (;;) {
        promoteDueLocked(std::chrono::steady_clock::now());
        if (!m_items.empty()) {
            Work work = std::move(m_items.front());
            m_items.pop_front();
            // Set before the lock is released: drain() would otherwise see an empty queue and
            // return while the item still runs.
            m_running = true;
            lock.unlock();
            work();
            work = nullptr; // release captures before the queue counts as idle
            lock.lock();
            m_running = false;
            if (m_items.empty())
                m_idle.notify_all();
            continue;
        }
        if (m_stopping)
            break;
        if (m_delayed.empty()) {
            m_wake.wait(lock);
        } else {
            // A copy of the due time, since the vector may change while the wait gives up the
            // lock. Any wake-up leads back to the top of the loop, where the earliest time is
            // worked out again.
            const auto next = std::min_element(
                m_delayed.begin(), m_delayed.end(), [](const Delayed &a, const Delayed &b) {
                    return a.due < b.due;
                })->due;
            m_wake.wait_until(lock, next);
        }
    }
    m_idle.notify_all();
}

} // namespace Quorrel
