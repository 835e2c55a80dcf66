#pragma once
// The time zones every date-dependent test runs in: no offset, and one zone on each side
// of the Atlantic with its own daylight-saving dates.

#include <QByteArray>
#include <QList>

namespace Quorrel::Test {

inline const QList<QByteArray> &zones()
{
    static const QList<QByteArray> ids { "UTC", "Europe/Berlin", "America/New_York" };
    return ids;
}

} // namespace Quorrel::Test
