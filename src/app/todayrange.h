#pragma once
// Today as the calendar day of a date context: from its start to the start of tomorrow, so
// that a day on which the clocks change still ends at midnight. Plain value; any thread.

#include <limits>
#include <optional>

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include "model/datecontext.h"
#include "model/taskitem.h"

namespace Quorrel {

class TodayRange final {
public:
    explicit TodayRange(const DateContext &date);

    // -1 before today, 0 today, 1 after today.
    int place(const QDateTime &instant) const;
    bool isBefore(const PackedOptional<QDateTime> &date) const { return date && place(*date) < 0; }
    bool isToday(const PackedOptional<QDateTime> &date) const { return date && place(*date) == 0; }
    bool isBeforeTomorrow(const PackedOptional<QDateTime> &date) const
    {
        return date && place(*date) <= 0;
    }
    // Whether an open task is on Today: due or scheduled by today, or undated in today's daily
    // note.
    bool holds(const TaskItem &task, bool inDailyNote) const
    {
        return isBeforeTomorrow(task.due) || isBeforeTomorrow(task.scheduled)
            || (inDailyNote && !task.due && !task.scheduled);
    }
    // Whether a task is due today: due, else scheduled, today, or undated in today's daily
    // note.
    bool isDueToday(const TaskItem &task, bool inDailyNote) const
    {
        if (isToday(task.due) || isToday(task.scheduled))
            return true;
        return inDailyNote && !task.due && !task.scheduled;
    }
    // Today's order: by due date, else scheduled date, undated last.
    static qint64 sortKey(const TaskItem &task)
    {
        return task.due      ? task.due->toMSecsSinceEpoch()
            : task.scheduled ? task.scheduled->toMSecsSinceEpoch()
                             : std::numeric_limits<qint64>::max();
    }

private:
    bool isThisZone(const QTimeZone &zone) const;

    QDate m_day;
    QTimeZone m_zone;
    mutable std::optional<QTimeZone> m_matched;
    qint64 m_start;
    qint64 m_end;
};

} // namespace Quorrel
