/*
 * Takes the clock and the system zone together, and finds day starts in a zone.
 */
#include "model/datecontext.h"

#include "model/systemzone.h"

namespace Quorrel {

DateContext DateContext::system()
{
    return { QDateTime::currentDateTimeUtc(), SystemZone::current() };
}

QDateTime DateContext::startOfDay(QDate day) const
{
    return day.startOfDay(zone);
}

} // namespace Quorrel
