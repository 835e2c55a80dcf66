#pragma once
// Moves the texts of one note's tasks into a single shared buffer, so that a task costs one
// allocation per note instead of one per text. Pure; any thread.

#include <QList>

#include "model/taskitem.h"

namespace Quorrel {

class TaskTextPacker final {
public:
    TaskTextPacker() = delete;

    // Every text of `tasks` and their subtasks (raw text, title, description lines, tags,
    // group heading) becomes a view of one new buffer holding each distinct text once: a title
    // or tag found in its task's raw text is a part of it, and the tasks under one heading hold
    // one heading block. Equal URL texts in the ids share one block of their own. A tag list or
    // a recurrence rule equal to one the thread packed lately is that list or rule instead,
    // whose texts are its own. The values stay equal letter for letter, null and empty texts as
    // they were; the buffer lives while any of its texts does, and writing to one of them copies
    // it first, as for any shared text. A part of another text is not followed by a NUL in
    // memory, so such a text is read by its size (QString::utf16() adds none).
    static void pack(QList<TaskItem> &tasks);

private:
    class Layout;
};

} // namespace Quorrel
