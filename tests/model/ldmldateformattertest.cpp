/*
 * Checks that LdmlDateFormatter turns an instant and a zone into the expected text, each row
 * passing one instant through a DateContext. format() takes an explicit pattern and must ignore
 * the default locales, formatLongDate() must follow the default QLocale, and
 * formatMediumDateShortTime() gets its locale as an argument. The default locales are process-wide
 * state, so the tests that change them reset them before they compare.
 */
#include <unicode/locid.h>

#include "model/ldmldateformatter.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

class LdmlDateFormatterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs format() once per row added here. QFETCH finds a value by its column name, so
    // names and types must agree on both sides.
    void format_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QTimeZone>("zone");
        QTest::addColumn<QString>("text");

        // Half an hour before midnight UTC on a Friday: a zone ahead of UTC changes both date and
        // weekday, one behind it changes neither.
        const QDateTime lateFriday(QDate(2024, 5, 3), QTime(23, 30), QTimeZone::utc());
        QTest::newRow("UTC") << u"yyyy-MM-dd HH:mm"_s << lateFriday << QTimeZone::utc()
                             << u"2024-05-03 23:30"_s;
        QTest::newRow("Berlin is past midnight")
            << u"EEEE yyyy-MM-dd HH:mm"_s << lateFriday << QTimeZone("Europe/Berlin")
            << u"Saturday 2024-05-04 01:30"_s;
        QTest::newRow("New York is still in the evening")
            << u"EEE, MMMM d h:mm a"_s << lateFriday << QTimeZone("America/New_York")
            << u"Fri, May 3 7:30 PM"_s;
        // 5 * 3600 + 1800 seconds is +05:30, so 23:30 becomes 05:00 on the next day. The zone has
        // only an offset, no region id to look up.
        QTest::newRow("a bare offset zone ICU has no name for")
            << u"yyyy-MM-dd HH:mm"_s << lateFriday << QTimeZone(5 * 3600 + 1800)
            << u"2024-05-04 05:00"_s;
        // Letters between single quotes are copied, so only w and yyyy are fields here. The date
        // falls in week 18 by both the US and the ISO way of counting.
        QTest::newRow("quoted text")
            << u"'Week' w, yyyy"_s << lateFriday << QTimeZone::utc() << u"Week 18, 2024"_s;
    }

    // English names and ASCII digits whatever the process's locale.
    void format()
    {
        QFETCH(QString, pattern);
        QFETCH(QDateTime, instant);
        QFETCH(QTimeZone, zone);
        QFETCH(QString, text);

        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale previous = icu::Locale::getDefault();
        // Arabic for ICU and German for Qt: a formatter that fell back on either default would
        // show other names or digits than the row expects.
        icu::Locale::setDefault(icu::Locale("ar_EG"), status);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const std::optional<QString> formatted
            = LdmlDateFormatter::format(pattern, DateContext::at(instant, zone));
        // Reset before QCOMPARE, which returns from the function on a mismatch and would leave the
        // foreign locales to the rows that follow.
        icu::Locale::setDefault(previous, status);
        QLocale::setDefault(QLocale::c());
        QCOMPARE(formatted.value_or(u"<none>"_s), text);
    }

    void formatLongDate_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QTimeZone>("zone");
        QTest::addColumn<QString>("text");

        QTest::newRow("C locale") << QLocale::c() << QTimeZone::utc() << u"May 3, 2024"_s;
        QTest::newRow("US English, New York") << QLocale(QLocale::English, QLocale::UnitedStates)
                                              << QTimeZone("America/New_York") << u"May 3, 2024"_s;
        // At UTC+2 the instant is 01:30 on 4 May, so this row fails if the day is taken in UTC.
        QTest::newRow("German, Berlin past midnight")
            << QLocale(QLocale::German, QLocale::Germany) << QTimeZone("Europe/Berlin")
            << u"4. Mai 2024"_s;
    }

    // The user's locale and zone decide, unlike format().
    void formatLongDate()
    {
        QFETCH(QLocale, locale);
        QFETCH(QTimeZone, zone);
        QFETCH(QString, text);
        // formatLongDate() has no locale parameter; the default QLocale is its only source for
        // one.
        QLocale::setDefault(locale);
        const QString formatted = LdmlDateFormatter::formatLongDate(
            DateContext::at(QDateTime(QDate(2024, 5, 3), QTime(23, 30), QTimeZone::utc()), zone));
        QLocale::setDefault(QLocale::c());
        QCOMPARE(formatted, text);
    }

    void formatMediumDateShortTime_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("text");

        // 07:00 UTC is 09:00 in Berlin and 03:00 in New York (summer time in both).
        QTest::newRow("en_US, narrow space before AM")
            << QLocale(QLocale::English, QLocale::UnitedStates) << QByteArray("Europe/Berlin")
            << u"May 3, 2024, 9:00\u202FAM"_s;
        QTest::newRow("en_US in New York")
            << QLocale(QLocale::English, QLocale::UnitedStates) << QByteArray("America/New_York")
            << u"May 3, 2024, 3:00\u202FAM"_s;
        QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom)
                               << QByteArray("Europe/Berlin") << u"3 May 2024, 09:00"_s;
        // The C locale is expected to give the same form as US English, narrow no-break space
        // included.
        QTest::newRow("C: the POSIX locale's")
            << QLocale::c() << QByteArray("UTC") << u"May 3, 2024, 7:00\u202FAM"_s;
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany)
                               << QByteArray("Europe/Berlin") << u"03.05.2024, 09:00"_s;
    }
    // The locale's own order, names and spacing: the text people read in reminders.
    void formatMediumDateShortTime()
    {
        // No default locale is set here, because the locale goes in as an argument.
        QFETCH(QLocale, locale);
        QFETCH(QByteArray, zone);
        QFETCH(QString, text);
        const QDateTime instant(QDate(2024, 5, 3), QTime(7, 0), QTimeZone::utc());
        QCOMPARE(LdmlDateFormatter::formatMediumDateShortTime(
                     locale, DateContext::at(instant, QTimeZone(zone))),
            text);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::LdmlDateFormatterTest)
#include "ldmldateformattertest.moc"
