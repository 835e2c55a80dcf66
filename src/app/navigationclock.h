#pragma once
// A clock that reads today from the shown lists' date context, so that what a view offers as
// "today" is the day the lists and the edits go by. Main thread.

#include "model/clock.h"

namespace Quorrel {

class ListNavigation;

class NavigationClock final : public Clock {
public:
    explicit NavigationClock(const ListNavigation &navigation);
    QDateTime now() const override;
    QTimeZone zone() const override;

private:
    const ListNavigation &m_navigation;
};

} // namespace Quorrel
