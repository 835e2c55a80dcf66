#pragma once
// The one queue on which every write of a note by this process runs (edits, undo and redo,
// moves, scripted actions): each read-change-write of a note finishes before the next starts,
// in the order submitted, so no two of our own writes can pass the conflict check together
// and lose one another. Any thread may submit.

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
};

} // namespace Quorrel
