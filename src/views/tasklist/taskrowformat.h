#pragma once
// What a task row shows, derived from the task alone: the status symbol and its colour, the
// badge line, the title and the status cycle of the row's menu. Pure; main thread for colours.

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPalette>
#include <QString>

#include "app/apptheme.h"
#include "model/datecontext.h"
#include "model/taskitem.h"

namespace Quorrel {

class TaskRowFormat final {
public:
    TaskRowFormat() = delete;

    struct Badge {
        QString text;
        QString help;
        friend bool operator==(const Badge &, const Badge &) = default;
    };
    struct StatusEntry {
        QString label;
        TaskStatus::Kind status;
    };

    // Due, scheduled, a start still ahead of `now`, the priority (not highest: the star shows
    // it), the recurrence, then the first two tags. Dates as seen in the context's zone.
    static QList<Badge> badges(const TaskItem &task, const DateContext &context);
    static QString statusSymbol(const TaskStatus &status);
    static QColor statusColor(const TaskStatus &status, AppTheme theme, const QPalette &palette);
    // open → in progress → done → cancelled → open; every other status → open.
    static TaskStatus nextStatus(const TaskStatus &status);
    // The entries of the "Status" submenu, in order.
    static QList<StatusEntry> statusMenuEntries();
    // The task's text, or one space so an empty title keeps the row's height.
    static QString title(const TaskItem &task);
    // The notes preview: the description lines joined by line breaks.
    static QString notesPreview(const TaskItem &task);
};

} // namespace Quorrel
