/*
 * Converts texts, locales and zones for ICU; a zone is looked up by its id first, and built from
 * its offset only when that fails.
 */
#include "model/icudatesupport.h"

#include <unicode/simpletz.h>

namespace Quorrel {

icu::UnicodeString IcuDateSupport::toIcu(const QString &text)
{
    return icu::UnicodeString(
        reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString IcuDateSupport::fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

icu::Locale IcuDateSupport::locale(const QLocale &locale)
{
    return icu::Locale(locale.language() == QLocale::C ? QByteArray("en_US_POSIX").constData()
                                                       : locale.name().toLatin1().constData());
}

std::unique_ptr<icu::TimeZone> IcuDateSupport::zone(const DateContext &context)
{
    // ICU owns the zone getGMT() returns, so the caller gets a clone.
    if (!context.zone.isValid())
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::getGMT()->clone());
    const QString id = QString::fromUtf8(context.zone.id());
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(toIcu(id)));
    // createTimeZone() answers an id it does not know with the unknown zone, not with null.
    if (zone && *zone != icu::TimeZone::getUnknown())
        return zone;
    // Qt gives seconds and ICU wants milliseconds: +05:30 is 19800 s, so 19800000.
    const int offsetMs = context.zone.offsetFromUtc(context.now) * 1000;
    return std::make_unique<icu::SimpleTimeZone>(offsetMs, toIcu(id));
}

} // namespace Quorrel
