#pragma once
// The ICU forms of a locale and a zone that the date formatters share. Pure; any thread.
// Only sources include it, so ICU stays out of the other headers.

#include <memory>

#include <QLocale>
#include <QString>

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "model/datecontext.h"

namespace Quorrel {

class IcuDateSupport final {
public:
    IcuDateSupport() = delete;

    // The same UTF-16 text on either side; no copy is shared.
    static icu::UnicodeString toIcu(const QString &text);
    static QString fromIcu(const icu::UnicodeString &text);

    // The POSIX locale ("en_US_POSIX") for the C locale, else the locale's name.
    static icu::Locale locale(const QLocale &locale);
    // ICU knows the IANA ids Qt uses; a zone it does not know (a bare UTC offset such as
    // "UTC+05:30") becomes a fixed offset at `context.now`, so the name never silently falls
    // back to GMT.
    static std::unique_ptr<icu::TimeZone> zone(const DateContext &context);
};

} // namespace Quorrel
