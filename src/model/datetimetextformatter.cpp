/*
 * Builds one ICU formatter in the constructor and reuses it for each instant; when ICU gives none,
 * format() falls back to Qt with the zone kept beside it.
 */
#include "model/datetimetextformatter.h"

#include <unicode/datefmt.h>

#include "model/icudatesupport.h"

namespace Quorrel {

std::atomic<quint64> DateTimeTextFormatter::s_instancesMade { 0 };

struct DateTimeTextFormatter::Icu {
    std::unique_ptr<icu::DateFormat> formatter;
};

DateTimeTextFormatter::DateTimeTextFormatter(const QLocale &locale, const DateContext &context)
    : m_icu(std::make_unique<Icu>())
    , m_zone(context.zone)
{
    // Relaxed order is enough, as the count guards no other data.
    s_instancesMade.fetch_add(1, std::memory_order_relaxed);
    m_icu->formatter.reset(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, IcuDateSupport::locale(locale)));
    // adoptTimeZone() takes ownership, hence the release().
    if (m_icu->formatter)
        m_icu->formatter->adoptTimeZone(IcuDateSupport::zone(context).release());
}

DateTimeTextFormatter::~DateTimeTextFormatter() = default;

QString DateTimeTextFormatter::format(const QDateTime &instant) const
{
    if (!m_icu->formatter)
        return instant.toTimeZone(m_zone).date().toString(Qt::ISODate);
    icu::UnicodeString result;
    // UDate counts milliseconds since 1970 in UTC, so the zone `instant` is expressed in makes no
    // difference.
    m_icu->formatter->format(static_cast<UDate>(instant.toMSecsSinceEpoch()), result);
    return IcuDateSupport::fromIcu(result);
}

quint64 DateTimeTextFormatter::instancesMade()
{
    return s_instancesMade.load(std::memory_order_relaxed);
}

} // namespace Quorrel
