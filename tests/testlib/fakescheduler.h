#pragma once
// Delayed work that runs only when a test says so, timed against a FakeClock: it stands in
// for "run this after a delay", so a test checks timing by moving the clock, never by waiting.
// Scheduling is thread-safe; runDue() runs the work on the calling thread.

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <QDateTime>

#include "testlib/fakeclock.h"

namespace Quorrel::Test {

class FakeScheduler final {
public:
    using Work = std::function<void()>;

    explicit FakeScheduler(const FakeClock &clock)
        : m_clock(clock)
    {
    }

    // Due at the clock's now + `delay`.
    void schedule(std::chrono::milliseconds delay, Work work)
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back({ m_clock.now().addMSecs(delay.count()), m_sequence++, std::move(work) });
    }

    // For services that take the scheduler as a plain function.
    std::function<void(std::chrono::milliseconds, Work)> function()
    {
        return [this](std::chrono::milliseconds delay, Work work) {
            schedule(delay, std::move(work));
        };
    }

    int pendingCount() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_items.size());
    }

    // When the earliest pending work falls due.
    std::optional<QDateTime> nextDue() const
    {
        std::lock_guard lock(m_mutex);
        if (m_items.empty())
            return std::nullopt;
        return std::min_element(m_items.begin(), m_items.end(), earlier)->due;
    }

    // Runs every item due by the clock's now, earliest first (in scheduling order when equal),
    // including items that the work itself schedules as due. Returns how many ran.
    int runDue()
    {
        int ran = 0;
        for (;;) {
            Work work;
            {
                std::lock_guard lock(m_mutex);
                const auto next = std::min_element(m_items.begin(), m_items.end(), earlier);
                if (next == m_items.end() || next->due > m_clock.now())
                    return ran;
                work = std::move(next->work);
                m_items.erase(next);
            }
            work();
            ++ran;
        }
    }

private:
    struct Item {
        QDateTime due;
        quint64 sequence;
        Work work;
    };

    static bool earlier(const Item &a, const Item &b)
    {
        return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    }

    const FakeClock &m_clock;
    mutable std::mutex m_mutex;
    std::vector<Item> m_items;
    quint64 m_sequence = 0;
};

} // namespace Quorrel::Test
