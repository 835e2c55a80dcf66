#pragma once
// The one queue on which every write of a note by this process runs (edits, undo and redo,
// moves, scripted actions): each read-change-write of a note finishes before the next starts,
// in the order submitted, so no two of our own writes can pass the conflict check together
// and lose one another. Any thread may submit; the quit path waits on the main thread.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include <QHash>
#include <QStringList>
#include <QStringView>

namespace Quorrel {

class SerialQueue;

class NoteWriteQueue final {
public:
    static constexpr QStringView label = u"com.pellwick.quorrel.notewrites";

    NoteWriteQueue();
    // Runs the writes already queued first.
    ~NoteWriteQueue();
    Q_DISABLE_COPY_MOVE(NoteWriteQueue)

    // The main thread only submits with async(); other threads may wait with sync() (which
    // runs at once when called on the queue itself).
    SerialQueue &queue() const { return *m_queue; }

    // Queues `work`, which writes the notes at the local paths `notes`, on queue(); they
    // count as pending until it has run, so a quit can wait for them or name them.
    void submit(const QStringList &notes, std::function<void()> work);
    // For a write that reaches queue() through sync() from another thread: `notes` count as
    // pending from begin to end (calls pair up; a note may be pending several times over).
    void beginWrite(const QStringList &notes);
    void endWrite(const QStringList &notes);

    // The notes with a write pending now, each once, in the order they were first submitted.
    QStringList pendingNotes() const;
    // On the main thread: runs its events (user input aside, so writes that need the main
    // thread still finish) until no write is pending or `timeout` has passed. Returns the
    // notes whose writes were still pending then.
    QStringList waitForPendingWrites(std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex m_mutex;
    // Insertion order kept by the list; the count lets one note be written several times.
    QStringList m_order;
    QHash<QString, int> m_counts;
    // Last, so that it is gone (its writes run) before the pending notes they end.
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace Quorrel
