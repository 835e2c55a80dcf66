#pragma once
// The lines that a task line owns in a note: itself, its subtasks and description lines.
// Plain value; any thread.

namespace Quorrel {

struct TaskBlockExtent {
    // A closed range of line indexes; `first` is always the task's own line.
    struct Range {
        int first = 0;
        int last = 0;
        bool operator==(const Range &) const = default;
    };

    Range range;
    // Lines of the block after the task's own line that are task lines, at any depth.
    int subtaskCount = 0;
    // The block ended at a blank line and the line after it is indented deeper than the task:
    // text that probably belongs to the task but would be left behind by a move.
    bool hasOrphanedContinuation = false;

    bool operator==(const TaskBlockExtent &) const = default;
};

} // namespace Quorrel
