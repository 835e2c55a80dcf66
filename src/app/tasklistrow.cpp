/*
 * Builds header and task rows, compares them, and works out a note's label from its URL on
 * request, so that a row stores only a flag for it.
 */
#include "app/tasklistrow.h"

namespace Quorrel {

TaskListRow TaskListRow::header(const QString &title, const QString &symbol, Tint tint)
{
    TaskListRow row;
    row.kind = Kind::header;
    row.tint = tint;
    auto *heading = new Heading;
    heading->title = title;
    heading->symbol = symbol;
    row.m_heading = QExplicitlySharedDataPointer<const Heading>(heading);
    return row;
}

TaskListRow TaskListRow::taskRow(const SharedTask &task, int depth, bool labelled)
{
    return TaskListRow(depth, labelled, task);
}

bool operator==(const TaskListRow &a, const TaskListRow &b)
{
    // Copies of a header share one heading and task rows hold null, so the pointer test settles
    // both before any text is compared.
    const bool sameHeading = a.m_heading == b.m_heading
        || (a.m_heading && b.m_heading && a.m_heading->title == b.m_heading->title
            && a.m_heading->symbol == b.m_heading->symbol);
    return a.kind == b.kind && a.tint == b.tint && a.labelled == b.labelled && a.depth == b.depth
        && sameHeading && a.task == b.task;
}

std::optional<QString> TaskListRow::sourceLabel() const
{
    if (kind != Kind::task || !labelled)
        return std::nullopt;
    return labelOf(task->sourceFile);
}

QString TaskListRow::labelOf(const QUrl &note)
{
    const QString path = note.path();
    // Without a slash, lastIndexOf gives -1 and mid(0) keeps the whole path.
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // "plan.v2.md" gives "plan.v2"; ".md" has its only dot at 0 and stays whole, as does a name
    // without a dot (-1).
    return dot > 0 ? name.left(dot) : name;
}

} // namespace Quorrel
