/*
 * Both answers are read from the navigation's date context at each call; no time is stored here.
 */
#include "app/navigationclock.h"

#include "app/listnavigation.h"

namespace Quorrel {

NavigationClock::NavigationClock(const ListNavigation &navigation)
    : m_navigation(navigation)
{
}

QDateTime NavigationClock::now() const
{
    return m_navigation.dateContext().now;
}

QTimeZone NavigationClock::zone() const
{
    return m_navigation.dateContext().zone;
}

} // namespace Quorrel
