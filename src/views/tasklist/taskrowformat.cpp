/*
 * Turns a task and its status into the strings, symbol names and colours that a row draws. No
 * state is kept between calls, so they can come in any order. badges() takes both the current
 * moment and the day conversion from the context it is handed, which gives one badge line a single
 * `now`. statusSymbol() and statusColor() each switch on the status kind and drop to a neutral
 * fallback, so a kind that gets its own look needs a case in both.
 */
#include "views/tasklist/taskrowformat.h"

#include "views/style/datetext.h"
#include "views/style/themecolors.h"
#include "views/style/viewstyle.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

QList<TaskRowFormat::Badge> TaskRowFormat::badges(const TaskItem &task, const DateContext &context)
{
    const auto day = [&context](const QDateTime &instant) {
        return DateText::monthDay(context.dayOf(instant));
    };
    QList<Badge> list;
    if (task.due)
        list.append({ u"📅 "_s + day(*task.due), u"Due date"_s });
    if (task.scheduled)
        list.append({ u"⏳ "_s + day(*task.scheduled), u"Scheduled"_s });
    // Moments are compared, not days: at 09:00 a start at 17:00 the same day still gets a badge,
    // and a start exactly at `now` gets none.
    if (task.start && *task.start > context.now)
        list.append({ u"starts "_s + day(*task.start), u"Starts on"_s });
    if (task.priority) {
        switch (task.priority->level()) {
        case Priority::lowest:
            list.append({ u"⏬"_s, u"Lowest priority"_s });
            break;
        case Priority::low:
            list.append({ u"🔽"_s, u"Low priority"_s });
            break;
        case Priority::medium:
            list.append({ u"🔼"_s, u"Medium priority"_s });
            break;
        case Priority::high:
            list.append({ u"⏫"_s, u"High priority"_s });
            break;
        case Priority::highest:
            break;
        }
    }
    if (task.recurrence)
        list.append({ u"🔁 "_s + task.recurrence->raw, u"Recurring"_s });
    // qMin needs its type spelled out because 2 is an int and size() a qsizetype. Five tags give
    // indexes 0 and 1, and an empty list skips the loop.
    for (qsizetype i = 0; i < qMin<qsizetype>(2, task.tags.size()); ++i)
        list.append({ u"#"_s + task.tags.at(i), u"Tag"_s });
    return list;
}

QString TaskRowFormat::statusSymbol(const TaskStatus &status)
{
    switch (status.kind()) {
    case TaskStatus::open:
        return u"circle"_s;
    case TaskStatus::done:
        return u"checkmark.circle.fill"_s;
    case TaskStatus::inProgress:
        return u"circle.lefthalf.filled"_s;
    case TaskStatus::cancelled:
        return u"minus.circle.fill"_s;
    case TaskStatus::forwarded:
        return u"arrow.right.circle.fill"_s;
    case TaskStatus::scheduled:
        return u"clock.fill"_s;
    case TaskStatus::question:
        return u"questionmark.circle.fill"_s;
    case TaskStatus::important:
        return u"exclamationmark.circle.fill"_s;
    // Shares the square below with any kind that has no case here.
    case TaskStatus::custom:
        break;
    }
    return u"square"_s;
}

QColor TaskRowFormat::statusColor(const TaskStatus &status, AppTheme theme, const QPalette &palette)
{
    using Named = ViewStyle::Named;
    switch (status.kind()) {
    case TaskStatus::done:
    case TaskStatus::inProgress:
        return ThemeColors::accent(theme);
    case TaskStatus::cancelled:
        // Same red as an important task, faded so the two stay apart.
        return ViewStyle::withOpacity(ViewStyle::named(Named::red, palette), 0.7);
    case TaskStatus::forwarded:
        return ViewStyle::named(Named::blue, palette);
    case TaskStatus::scheduled:
        return ViewStyle::named(Named::orange, palette);
    case TaskStatus::question:
        return ViewStyle::named(Named::purple, palette);
    case TaskStatus::important:
        return ViewStyle::named(Named::red, palette);
    case TaskStatus::open:
    case TaskStatus::custom:
        break;
    }
    return ViewStyle::secondary(palette);
}

TaskStatus TaskRowFormat::nextStatus(const TaskStatus &status)
{
    switch (status.kind()) {
    case TaskStatus::open:
        return TaskStatus::inProgress;
    case TaskStatus::inProgress:
        return TaskStatus::done;
    case TaskStatus::done:
        return TaskStatus::cancelled;
    // Closes the cycle for cancelled and also catches the kinds outside it, custom included.
    default:
        return TaskStatus::open;
    }
}

// Custom has no entry, so this list cannot set it.
QList<TaskRowFormat::StatusEntry> TaskRowFormat::statusMenuEntries()
{
    return {
        { u"Open"_s, TaskStatus::open },
        { u"In Progress"_s, TaskStatus::inProgress },
        { u"Done"_s, TaskStatus::done },
        { u"Cancelled"_s, TaskStatus::cancelled },
        { u"Forwarded"_s, TaskStatus::forwarded },
        { u"Scheduled"_s, TaskStatus::scheduled },
        { u"Question"_s, TaskStatus::question },
        { u"Important"_s, TaskStatus::important },
    };
}

QString TaskRowFormat::title(const TaskItem &task)
{
    // Only a truly empty text is replaced; one made of blanks passes through unchanged.
    return task.text.isEmpty() ? u" "_s : task.text;
}

QString TaskRowFormat::notesPreview(const TaskItem &task)
{
    // Breaks go between lines only, so a task without description lines gives an empty string.
    return task.descriptionLines.join(u'\n');
}

} // namespace Quorrel
