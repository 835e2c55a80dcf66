#pragma once
// Formats an instant through ICU in the zone of a DateContext: with a Unicode (LDML) date
// pattern in the POSIX locale ("en_US_POSIX": Gregorian calendar, English names, ASCII
// digits) for note names and dates written into notes, or in a user's locale for text that
// people read. Pure; any thread.

#include <optional>

#include <QLocale>
#include <QString>

#include "model/datecontext.h"

namespace Quorrel {

class LdmlDateFormatter final {
public:
    LdmlDateFormatter() = delete;

    // `context.now` written with `pattern` as seen in `context.zone`. None when ICU refuses
    // the pattern (an unknown pattern letter, for one).
    static std::optional<QString> format(const QString &pattern, const DateContext &context);

    // The day of `context.now` in `context.zone`, written in the long date style of the
    // default locale ("May 1, 2024" in US English; the POSIX locale's for the C locale).
    static QString formatLongDate(const DateContext &context);
    // The day of `context.now` in `context.zone` as a medium date in `locale` (the POSIX
    // locale's for the C locale): "May 3, 2024" in US English.
    static QString formatMediumDate(const QLocale &locale, const DateContext &context);
    // `context.now` as a medium date and a short time in `locale` (the POSIX locale's for the
    // C locale), as seen in `context.zone`: "May 3, 2024, 9:00 AM" in US English.
    static QString formatMediumDateShortTime(const QLocale &locale, const DateContext &context);

    // True for the ASCII letters that ICU reads as pattern fields; every other ASCII letter
    // is an error there and must be quoted to appear as text.
    static bool isPatternLetter(QChar c);
};

} // namespace Quorrel
