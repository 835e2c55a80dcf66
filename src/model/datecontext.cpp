#include "model/datecontext.h"

namespace Quorrel {

DateContext DateContext::system()
{
    return { QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone() };
}

QDateTime DateContext::startOfDay(QDate day) const
{
    return day.startOfDay(zone);
}

} // namespace Quorrel
