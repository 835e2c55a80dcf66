#pragma once
// "Now" and the time zone as one value passed into every date computation, so results
// are reproducible in tests and one operation never mixes two zones.

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

namespace Quorrel {

struct DateContext {
    QDateTime now;
    QTimeZone zone;

    static DateContext system();
    static DateContext at(const QDateTime &now, const QTimeZone &zone) { return { now, zone }; }

    QDate today() const { return now.toTimeZone(zone).date(); }
    // Start of the given day in this zone (the first valid instant of it).
    QDateTime startOfDay(QDate day) const;
    // The calendar day of an instant in this zone.
    QDate dayOf(const QDateTime &instant) const { return instant.toTimeZone(zone).date(); }

    bool operator==(const DateContext &) const = default;
};

} // namespace Quorrel
