#include "app/todayrange.h"

namespace Quorrel {

TodayRange::TodayRange(const DateContext &date)
    : m_day(date.today())
    , m_zone(date.zone)
    , m_start(date.startOfDay(m_day).toMSecsSinceEpoch())
    , m_end(date.startOfDay(m_day.addDays(1)).toMSecsSinceEpoch())
{
}

int TodayRange::place(const QDateTime &instant) const
{
    // The dates of notes are read in this zone: their own calendar day says it at once, where
    // the instant would cost a time-zone conversion per task.
    if (instant.timeSpec() == Qt::TimeZone && isThisZone(instant.timeZone())) {
        const QDate day = instant.date();
        return day < m_day ? -1 : (day == m_day ? 0 : 1);
    }
    const qint64 at = instant.toMSecsSinceEpoch();
    return at < m_start ? -1 : (at < m_end ? 0 : 1);
}

// The tasks of one parse share one zone object: comparing against the last one that matched is
// a pointer test, where comparing zone ids would copy them every time.
bool TodayRange::isThisZone(const QTimeZone &zone) const
{
    if (m_matched && zone == *m_matched)
        return true;
    if (zone != m_zone)
        return false;
    m_matched = zone;
    return true;
}

} // namespace Quorrel
