#include "model/ldmldateformatter.h"

#include <memory>

#include <QLocale>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace Quorrel {

namespace {

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(
        reinterpret_cast<const UChar *>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// ICU knows the IANA ids Qt uses; a zone it does not know (a bare UTC offset such as
// "UTC+05:30") becomes a fixed offset, so the name never silently falls back to GMT.
std::unique_ptr<icu::TimeZone> icuZone(const DateContext &context)
{
    if (!context.zone.isValid())
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::getGMT()->clone());
    const QString id = QString::fromUtf8(context.zone.id());
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(toIcu(id)));
    if (zone && *zone != icu::TimeZone::getUnknown())
        return zone;
    const int offsetMs = context.zone.offsetFromUtc(context.now) * 1000;
    return std::make_unique<icu::SimpleTimeZone>(offsetMs, toIcu(id));
}

icu::Locale icuLocale(const QLocale &locale)
{
    return icu::Locale(locale.language() == QLocale::C ? QByteArray("en_US_POSIX").constData()
                                                       : locale.name().toLatin1().constData());
}

// Takes the formatter; without one (ICU lacks the locale's data) the day in ISO form.
QString formatStyled(icu::DateFormat *created, const DateContext &context)
{
    const std::unique_ptr<icu::DateFormat> formatter(created);
    if (!formatter)
        return context.now.toTimeZone(context.zone).date().toString(Qt::ISODate);
    formatter->adoptTimeZone(icuZone(context).release());
    icu::UnicodeString result;
    formatter->format(static_cast<UDate>(context.now.toMSecsSinceEpoch()), result);
    return fromIcu(result);
}

} // namespace

std::optional<QString> LdmlDateFormatter::format(const QString &pattern, const DateContext &context)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(toIcu(pattern), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status))
        return std::nullopt;
    formatter.adoptTimeZone(icuZone(context).release());
    icu::UnicodeString result;
    icu::FieldPosition position;
    formatter.format(static_cast<UDate>(context.now.toMSecsSinceEpoch()), result, position, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return fromIcu(result);
}

QString LdmlDateFormatter::formatLongDate(const DateContext &context)
{
    return formatStyled(
        icu::DateFormat::createDateInstance(icu::DateFormat::kLong, icuLocale(QLocale())), context);
}

QString LdmlDateFormatter::formatMediumDate(const QLocale &locale, const DateContext &context)
{
    return formatStyled(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icuLocale(locale)), context);
}

QString LdmlDateFormatter::formatMediumDateShortTime(
    const QLocale &locale, const DateContext &context)
{
    return formatStyled(icu::DateFormat::createDateTimeInstance(
                            icu::DateFormat::kMedium, icu::DateFormat::kShort, icuLocale(locale)),
        context);
}

bool LdmlDateFormatter::isPatternLetter(QChar c)
{
    static constexpr QStringView letters = u"GyYuUrQqMLwWdDFgEecabBhHKkmsSAzZOvVXx";
    return letters.contains(c);
}

} // namespace Quorrel
