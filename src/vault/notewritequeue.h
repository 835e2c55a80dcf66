#pragma once
// The one queue on which every write of a note by this process runs (edits, undo and redo,
// moves, scripted actions): each read-change-write of a note finishes before the next starts,
// in the order submitted, so no two of our own writes can pass the conflict check together
// and lose one another. Any thread may submit; the quit path waits on the main thread.

#include <chrono>
#include <functional>

#include <QStringList>
#include <QStringView>

namespace Quorrel {

class SerialQueue;

class NoteWriteQueue final {
public:
    NoteWriteQueue() = delete;

    static constexpr QStringView label = u"com.pellwick.quorrel.notewrites";

    // Created on first use, never destroyed. The main thread only submits with async(); other
    // threads may wait with sync() (which runs at once when called on the queue itself).
    static SerialQueue &shared();

    // Queues `work`, which writes the notes at the local paths `notes`, on shared(); they
    // count as pending until it has run, so a quit can wait for them or name them.
    static void submit(const QStringList &notes, std::function<void()> work);
    // For a write that reaches shared() through sync() from another thread: `notes` count as
    // pending from begin to end (calls pair up; a note may be pending several times over).
    static void beginWrite(const QStringList &notes);
    static void endWrite(const QStringList &notes);

    // The notes with a write pending now, each once, in the order they were first submitted.
    static QStringList pendingNotes();
    // On the main thread: runs its events (user input aside, so writes that need the main
    // thread still finish) until no write is pending or `timeout` has passed. Returns the
    // notes whose writes were still pending then.
    static QStringList waitForPendingWrites(std::chrono::milliseconds timeout);
};

} // namespace Quorrel
