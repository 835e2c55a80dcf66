/*
 * Turns a DateContext's instant into text with ICU, by explicit pattern or by a locale's own
 * style. Each call builds its own formatter, gives it the context's zone before formatting, and
 * converts the result back to a QString. A refused pattern yields no value, while a missing styled
 * formatter falls back to an ISO day.
 */
#include "model/ldmldateformatter.h"

#include <memory>

#include <QLocale>

#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

#include "model/datetimetextformatter.h"
#include "model/icudatesupport.h"

namespace Quorrel {

namespace {

// Takes the formatter; without one (ICU lacks the locale's data) the day in ISO form.
QString formatStyled(icu::DateFormat *created, const DateContext &context)
{
    // Owns the formatter from here on, so every return frees it.
    const std::unique_ptr<icu::DateFormat> formatter(created);
    if (!formatter)
        return context.now.toTimeZone(context.zone).date().toString(Qt::ISODate);
    // ICU's adopt calls take ownership, hence the release().
    formatter->adoptTimeZone(IcuDateSupport::zone(context).release());
    icu::UnicodeString result;
    formatter->format(static_cast<UDate>(context.now.toMSecsSinceEpoch()), result);
    return IcuDateSupport::fromIcu(result);
}

} // namespace

std::optional<QString> LdmlDateFormatter::format(const QString &pattern, const DateContext &context)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat formatter(
        IcuDateSupport::toIcu(pattern), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status))
        return std::nullopt;
    formatter.adoptTimeZone(IcuDateSupport::zone(context).release());
    icu::UnicodeString result;
    icu::FieldPosition position;
    // This overload reports errors through status, which the check below needs; position is only
    // there to satisfy its signature.
    formatter.format(static_cast<UDate>(context.now.toMSecsSinceEpoch()), result, position, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return IcuDateSupport::fromIcu(result);
}

QString LdmlDateFormatter::formatLongDate(const DateContext &context)
{
    return formatStyled(icu::DateFormat::createDateInstance(
                            icu::DateFormat::kLong, IcuDateSupport::locale(QLocale())),
        context);
}

QString LdmlDateFormatter::formatMediumDate(const QLocale &locale, const DateContext &context)
{
    return formatStyled(icu::DateFormat::createDateInstance(
                            icu::DateFormat::kMedium, IcuDateSupport::locale(locale)),
        context);
}

QString LdmlDateFormatter::formatMediumDateShortTime(
    const QLocale &locale, const DateContext &context)
{
    return DateTimeTextFormatter(locale, context).format(context.now);
}

bool LdmlDateFormatter::isPatternLetter(QChar c)
{
    // Case matters: "T" is absent, so an ISO pattern has to quote it, as in yyyy-MM-dd'T'HH:mm.
    static constexpr QStringView letters = u"GyYuUrQqMLwWdDFgEecabBhHKkmsSAzZOvVXx";
    return letters.contains(c);
}

} // namespace Quorrel
