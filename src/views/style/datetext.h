#pragma once
// Dates as the views write them: English month abbreviations and ASCII digits whatever the
// user's language ("Mar 7", "Mar 5, 2025"). Pure functions; any thread.

#include <QDate>
#include <QString>

namespace Quorrel {

class DateText final {
public:
    DateText() = delete;

    static QString monthDay(QDate date);
    static QString monthDayYear(QDate date);
};

} // namespace Quorrel
