#include "vault/notewritequeue.h"

#include <mutex>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QTimer>

#include "platform/serialqueue.h"

namespace Quorrel {

namespace {

struct PendingNotes {
    std::mutex mutex;
    // Insertion order kept by the list; the count lets one note be written several times.
    QStringList order;
    QHash<QString, int> counts;
};

PendingNotes &pending()
{
    // Never destroyed, like the queue: work may still end while the process exits.
    static PendingNotes *notes = new PendingNotes;
    return *notes;
}

} // namespace

SerialQueue &NoteWriteQueue::shared()
{
    // Never destroyed: work may still be queued while the process exits.
    static SerialQueue *queue = new SerialQueue(label.toString());
    return *queue;
}

void NoteWriteQueue::submit(const QStringList &notes, std::function<void()> work)
{
    beginWrite(notes);
    shared().async([notes, work = std::move(work)] {
        work();
        endWrite(notes);
    });
}

void NoteWriteQueue::beginWrite(const QStringList &notes)
{
    PendingNotes &state = pending();
    std::lock_guard lock(state.mutex);
    for (const QString &note : notes) {
        if (state.counts[note]++ == 0)
            state.order.append(note);
    }
}

void NoteWriteQueue::endWrite(const QStringList &notes)
{
    PendingNotes &state = pending();
    std::lock_guard lock(state.mutex);
    for (const QString &note : notes) {
        const auto it = state.counts.find(note);
        if (it == state.counts.end() || --*it > 0)
            continue;
        state.counts.erase(it);
        state.order.removeOne(note);
    }
}

QStringList NoteWriteQueue::pendingNotes()
{
    PendingNotes &state = pending();
    std::lock_guard lock(state.mutex);
    return state.order;
}

QStringList NoteWriteQueue::waitForPendingWrites(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    if (pendingNotes().isEmpty())
        return {};
    // A write may still need the main thread (a scripted action asks it for settings and
    // reports back through it), so its events keep running while this waits.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(std::chrono::milliseconds(10));
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, &deadline] {
        if (deadline.hasExpired() || pendingNotes().isEmpty())
            loop.quit();
    });
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return pendingNotes();
}

} // namespace Quorrel
