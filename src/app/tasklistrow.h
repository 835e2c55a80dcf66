#pragma once
// One row of a shown task list: a section header or a task at a nesting depth (subtasks
// follow their parent as rows of their own). Plain value; any thread.

#include <optional>

#include <QSharedData>
#include <QString>

#include "model/sharedtask.h"

namespace Quorrel {

struct TaskListRow {
    enum class Kind : quint8 { header, task };
    // The colour of a header's symbol.
    enum class Tint : quint8 { none, red, orange };

    // The small fields first, packed into one word: a row is kept per shown task.
    Kind kind = Kind::task;
    Tint tint = Tint::none;
    // Task rows: whether the note's name is shown before the badges (not for subtasks nor a
    // note's own list). The name is worked out when drawn: a long list would otherwise make
    // one string per note it shows on every refresh.
    bool labelled = false;
    // Task rows: 0 for a list's own tasks, one more per subtask level.
    int depth = 0;
    // Task rows: the task read in place from its publication.
    SharedTask task;

    TaskListRow() = default;
    static TaskListRow header(
        const QString &title, const QString &symbol = {}, Tint tint = Tint::none);
    static TaskListRow taskRow(const SharedTask &task, int depth, bool labelled);

    // Header rows: the title as given (drawn in capitals), its symbol name (may be empty);
    // `tint` colours the symbol. Empty for task rows.
    QString title() const { return m_heading ? m_heading->title : QString(); }
    QString symbol() const { return m_heading ? m_heading->symbol : QString(); }

    // The note's name shown before the badges, when the row shows it.
    std::optional<QString> sourceLabel() const;
    // The note's file name without its extension.
    static QString labelOf(const QUrl &note);

    // Headers by their texts, not by which row made them.
    friend bool operator==(const TaskListRow &a, const TaskListRow &b);

private:
    // Made whole at once: a row made empty first would count a placeholder task in and out.
    TaskListRow(int rowDepth, bool withLabel, const SharedTask &shown)
        : labelled(withLabel)
        , depth(rowDepth)
        , task(shown)
    {
    }

    // A header's texts, kept apart: a row is kept per shown task, and only the few header rows
    // have any, so a task row pays one null pointer for them instead of two empty texts.
    struct Heading : QSharedData {
        QString title;
        QString symbol;
    };
    QExplicitlySharedDataPointer<const Heading> m_heading;
};

static_assert(sizeof(TaskListRow) <= 48 || sizeof(void *) != 8);

} // namespace Quorrel

// Nothing in a row points into the row itself: tens of thousands of them move as bytes when
// rows are inserted or moved in the middle of a list.
Q_DECLARE_TYPEINFO(Quorrel::TaskListRow, Q_RELOCATABLE_TYPE);
