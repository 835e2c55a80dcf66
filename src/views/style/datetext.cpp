#include "views/style/datetext.h"

#include <QLocale>

namespace Quorrel {

// The C locale's month names are the English ones, as in en_US_POSIX.
QString DateText::monthDay(QDate date)
{
    return QLocale::c().toString(date, QStringLiteral("MMM d"));
}

QString DateText::monthDayYear(QDate date)
{
    return QLocale::c().toString(date, QStringLiteral("MMM d, yyyy"));
}

} // namespace Quorrel
