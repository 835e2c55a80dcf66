#pragma once
// Writes instants as a medium date and a short time in a user's locale and one zone, with one
// ICU formatter made up front, so writing many instants costs one formatter, not one each.
// Any thread; one thread at a time per instance.

#include <atomic>
#include <memory>

#include <QDateTime>
#include <QLocale>
#include <QString>

#include "model/datecontext.h"

namespace Quorrel {

class DateTimeTextFormatter final {
public:
    // `locale` as LdmlDateFormatter reads it (the POSIX locale's names for the C locale);
    // `context.zone` is where instants are seen, `context.now` picks the offset of a zone ICU
    // does not know.
    DateTimeTextFormatter(const QLocale &locale, const DateContext &context);
    ~DateTimeTextFormatter();
    Q_DISABLE_COPY_MOVE(DateTimeTextFormatter)

    // "May 3, 2024, 9:00 AM" in US English; the day in ISO form where ICU lacks the locale.
    QString format(const QDateTime &instant) const;

    // How many formatters the process has made, so a test can tell one per pass from one
    // per item.
    static quint64 instancesMade();

private:
    struct Icu;
    std::unique_ptr<Icu> m_icu;
    QTimeZone m_zone;
    static std::atomic<quint64> s_instancesMade;
};

} // namespace Quorrel
