#pragma once
// An intent donor that donates nothing: it records each donation (from a worker thread) and
// fails it when the test says so.

#include <mutex>

#include <QList>

#include "app/intentdonor.h"

namespace Quorrel::Test {

class RecordingIntentDonor final : public IntentDonor {
public:
    std::optional<QString> donate(Intent intent) override
    {
        std::lock_guard lock(m_mutex);
        m_donated.append(intent);
        return m_failure;
    }

    QList<Intent> donated() const
    {
        std::lock_guard lock(m_mutex);
        return m_donated;
    }
    void failWith(const std::optional<QString> &failure)
    {
        std::lock_guard lock(m_mutex);
        m_failure = failure;
    }

private:
    mutable std::mutex m_mutex;
    QList<Intent> m_donated;
    std::optional<QString> m_failure;
};

} // namespace Quorrel::Test
