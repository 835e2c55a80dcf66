/*
 * Puts saves in order by ticket number and counts the background ones. m_tickets guards the
 * numbers and the count, m_writing only the writes, so a ticket can be taken while a write runs.
 */
#include "vault/cache/taskcachesaveline.h"

namespace Quorrel {

TaskCacheSaveLine::~TaskCacheSaveLine()
{
    waitForBackgroundSaves();
}

quint64 TaskCacheSaveLine::takeTicket(const QString &path)
{
    std::lock_guard lock(m_tickets);
    const quint64 ticket = ++m_last;
    m_issued.insert(path, ticket);
    return ticket;
}

bool TaskCacheSaveLine::isOvertaken(const QString &path, quint64 ticket) const
{
    std::lock_guard lock(m_tickets);
    // Ticket 3 is overtaken once 4 is handed in for the path, or once 3 itself is written. A path
    // not seen yet reads as 0, below the first ticket.
    return m_issued.value(path) > ticket || m_written.value(path) >= ticket;
}

void TaskCacheSaveLine::markWritten(const QString &path, quint64 ticket)
{
    std::lock_guard lock(m_tickets);
    m_written.insert(path, ticket);
}

std::unique_lock<std::mutex> TaskCacheSaveLine::holdWriting()
{
    return std::unique_lock(m_writing);
}

void TaskCacheSaveLine::beginBackgroundSave()
{
    std::lock_guard lock(m_tickets);
    ++m_inFlight;
}

void TaskCacheSaveLine::endBackgroundSave()
{
    std::lock_guard lock(m_tickets);
    // Notified with the lock held, so a waiting destructor cannot destroy m_finished while it is
    // in use here.
    if (--m_inFlight == 0)
        m_finished.notify_all();
}

void TaskCacheSaveLine::waitForBackgroundSaves()
{
    std::unique_lock lock(m_tickets);
    m_finished.wait(lock, [this] { return m_inFlight == 0; });
}

} // namespace Quorrel
