#pragma once
// The order of the task cache's saves in one process: a ticket for each save handed in, per
// cache file the newest handed in and the newest written, one write at a time, the background
// saves still running and the write failures already logged. Any thread.

#include <condition_variable>
#include <mutex>

#include <QHash>
#include <QString>

#include "platform/files/loggedfailures.h"

namespace Quorrel {

class TaskCacheSaveLine final {
public:
    TaskCacheSaveLine() = default;
    // Waits for the background saves handed in: they write through this line. So a save handed
    // over as the program quits is never cut off.
    ~TaskCacheSaveLine();
    Q_DISABLE_COPY_MOVE(TaskCacheSaveLine)

    // The save's place in line; a file only ever moves to a later ticket.
    quint64 takeTicket(const QString &path);
    // A newer mapping for the file was handed in, or already written.
    bool isOvertaken(const QString &path, quint64 ticket) const;
    void markWritten(const QString &path, quint64 ticket);
    // Held for the whole of a write, so the check of what was written and the rename belong
    // together.
    [[nodiscard]] std::unique_lock<std::mutex> holdWriting();
    LoggedFailures &failures() { return m_failures; }

    // Counts a background save from when it is handed in until it has been written or dropped.
    void beginBackgroundSave();
    void endBackgroundSave();
    // Returns once every background save handed in so far has been written or dropped.
    void waitForBackgroundSaves();

private:
    mutable std::mutex m_tickets;
    QHash<QString, quint64> m_issued;
    QHash<QString, quint64> m_written;
    quint64 m_last = 0;
    int m_inFlight = 0;
    std::condition_variable m_finished;
    std::mutex m_writing;
    LoggedFailures m_failures;
};

} // namespace Quorrel
