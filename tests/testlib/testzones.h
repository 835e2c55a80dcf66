#pragma once
// The time zones every date-dependent test runs in (no offset, and one zone on each side of
// the Atlantic with its own daylight-saving dates), and "now" pinned in one of them.

#include <QByteArray>
#include <QList>
#include <QTimeZone>

#include "model/datecontext.h"

namespace Quorrel::Test {

inline const QList<QByteArray> &zones()
{
    static const QList<QByteArray> ids { "UTC", "Europe/Berlin", "America/New_York" };
    return ids;
}

// Wall-clock `time` on `day` in `zone`, as "now" in that zone; tests use a fixed Friday.
inline DateContext contextIn(
    const QByteArray &zone, QDate day = QDate(2024, 5, 3), QTime time = QTime(10, 0))
{
    const QTimeZone tz(zone);
    return DateContext::at(QDateTime(day, time, tz), tz);
}

} // namespace Quorrel::Test
