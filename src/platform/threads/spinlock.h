#pragma once
// A lock for sections of a few instructions that many threads enter at a high rate: a waiter
// spins briefly instead of going to sleep, which would cost more than the section itself.
// Usable with std::lock_guard; any thread.

#include <atomic>
#include <thread>

namespace Quorrel {

class SpinLock final {
public:
    SpinLock() = default;
    SpinLock(const SpinLock &) = delete;
    SpinLock &operator=(const SpinLock &) = delete;

    void lock() noexcept
    {
        for (int spins = 0; !try_lock(); ++spins) {
            // A holder that was descheduled is let run rather than spun against.
            while (m_held.load(std::memory_order_relaxed)) {
                if (++spins > maxSpins)
                    std::this_thread::yield();
            }
        }
    }
    bool try_lock() noexcept
    {
        return !m_held.load(std::memory_order_relaxed)
            && !m_held.exchange(true, std::memory_order_acquire);
    }
    void unlock() noexcept { m_held.store(false, std::memory_order_release); }

private:
    static constexpr int maxSpins = 128;
    std::atomic<bool> m_held { false };
};

} // namespace Quorrel
