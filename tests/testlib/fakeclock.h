#pragma once
// A clock that stands still until a test moves it; thread-safe so services on worker
// threads can read it.

#include <mutex>

#include "model/clock.h"

namespace Quorrel::Test {

class FakeClock final : public Clock {
public:
    explicit FakeClock(
        const QDateTime &now = QDateTime(QDate(2024, 5, 3), QTime(10, 0), QTimeZone::utc()),
        const QTimeZone &zone = QTimeZone::utc())
        : m_now(now)
        , m_zone(zone)
    {
    }

    QDateTime now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    QTimeZone zone() const override
    {
        std::lock_guard lock(m_mutex);
        return m_zone;
    }
    void setNow(const QDateTime &now)
    {
        std::lock_guard lock(m_mutex);
        m_now = now;
    }
    void setZone(const QTimeZone &zone)
    {
        std::lock_guard lock(m_mutex);
        m_zone = zone;
    }
    void advance(qint64 milliseconds)
    {
        std::lock_guard lock(m_mutex);
        m_now = m_now.addMSecs(milliseconds);
    }

private:
    mutable std::mutex m_mutex;
    QDateTime m_now;
    QTimeZone m_zone;
};

} // namespace Quorrel::Test
