/*
 * Runs submitted writes on one serial queue and tracks which notes still have a write outstanding.
 * The count goes up before the work is queued and down after it has run; the mutex guards the
 * counts and the ordered list, which change together. waitForPendingWrites() polls that list from
 * an event loop.
 */
#include "vault/writing/notewritequeue.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "platform/threads/serialqueue.h"

namespace Quorrel {

NoteWriteQueue::NoteWriteQueue()
    : m_queue(std::make_unique<SerialQueue>(label.toString()))
{
}

// Defined here because destroying the unique_ptr needs the complete SerialQueue, which the header
// only declares.
NoteWriteQueue::~NoteWriteQueue() = default;

void NoteWriteQueue::submit(const QStringList &notes, std::function<void()> work)
{
    // Counted before queueing, so the note is pending as soon as submit() returns and endWrite()
    // cannot run first.
    beginWrite(notes);
    m_queue->async([this, notes, work = std::move(work)] {
        work();
        endWrite(notes);
    });
}

void NoteWriteQueue::beginWrite(const QStringList &notes)
{
    std::lock_guard lock(m_mutex);
    for (const QString &note : notes) {
        // Two writes of one note raise its count to 2 but list it once; the first endWrite()
        // leaves 1 and the note listed, the second removes it.
        if (m_counts[note]++ == 0)
            m_order.append(note);
    }
}

void NoteWriteQueue::endWrite(const QStringList &notes)
{
    std::lock_guard lock(m_mutex);
    for (const QString &note : notes) {
        const auto it = m_counts.find(note);
        if (it == m_counts.end() || --*it > 0)
            continue;
        m_counts.erase(it);
        m_order.removeOne(note);
    }
}

QStringList NoteWriteQueue::pendingNotes() const
{
    std::lock_guard lock(m_mutex);
    return m_order;
}

QStringList NoteWriteQueue::waitForPendingWrites(std::chrono::milliseconds timeout) const
{
    const QDeadlineTimer deadline(timeout);
    if (pendingNotes().isEmpty())
        return {};
    // A write may still need the main thread (a scripted action asks it for settings and
    // reports back through it), so its events keep running while this waits.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(std::chrono::milliseconds(10));
    QObject::connect(&poll, &QTimer::timeout, &loop, [this, &loop, &deadline] {
        if (deadline.hasExpired() || pendingNotes().isEmpty())
            loop.quit();
    });
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Asked again after the loop, so writes that finished at the last moment are not named.
    return pendingNotes();
}

} // namespace Quorrel
