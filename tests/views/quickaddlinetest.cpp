/*
 * Checks, without any window, how a draft and the two menus' choices become one task line, and
 * which calendar day each due choice stands for. Both tests are tables whose body makes a single
 * call with a context from the test helpers, so neither the machine's clock nor its zone matters.
 * The composing table gives no day of its own and counts on the helper's default, 2024-05-03.
 */
#include "testlib/testmain.h"
#include "testlib/testzones.h"
#include "views/quickadd/quickaddline.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

using OptionalDate = std::optional<QDate>;
using OptionalPriority = std::optional<Priority>;
using OptionalLine = std::optional<QString>;

class QuickAddLineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void composesTheLine_data()
    {
        QTest::addColumn<QString>("draft");
        // The cells below are wrapped in the optional types explicitly, because Qt Test requires
        // each value to have exactly the column's type. An empty optional means no menu choice as
        // input and no line to add as a result.
        QTest::addColumn<OptionalDate>("due");
        QTest::addColumn<OptionalPriority>("priority");
        QTest::addColumn<OptionalLine>("expected");

        const QDate tomorrow(2024, 5, 4);
        QTest::newRow("menus appended: priority then due")
            << u"Buy milk"_s << OptionalDate(tomorrow) << OptionalPriority(Priority::high)
            << OptionalLine(u"Buy milk ⏫ 📅 2024-05-04"_s);
        QTest::newRow("spaces and tabs trimmed")
            << u" \tBuy milk \t"_s << OptionalDate() << OptionalPriority()
            << OptionalLine(u"Buy milk"_s);
        // The menus' choices alone do not make a task, so they are dropped along with the blank
        // draft.
        QTest::newRow("only spaces and tabs: nothing")
            << u" \t  "_s << OptionalDate(tomorrow) << OptionalPriority(Priority::high)
            << OptionalLine();
        QTest::newRow("empty: nothing")
            << QString() << OptionalDate() << OptionalPriority() << OptionalLine();
        QTest::newRow("shortcut alone becomes its signifier")
            << u"Pay rent !h"_s << OptionalDate() << OptionalPriority()
            << OptionalLine(u"Pay rent ⏫"_s);
        // The shortcut is turned into its signifier before the menu's choice is compared with the
        // text; otherwise the signifier would be added a second time.
        QTest::newRow("shortcut of the chosen priority is not doubled")
            << u"Pay rent !high"_s << OptionalDate() << OptionalPriority(Priority::high)
            << OptionalLine(u"Pay rent ⏫"_s);
        QTest::newRow("signifier already typed is not doubled")
            << u"Pay rent 🔽"_s << OptionalDate() << OptionalPriority(Priority::low)
            << OptionalLine(u"Pay rent 🔽"_s);
        // Only the same signifier counts as a duplicate. !hh becomes 🔺, which differs from the
        // menu's ⏫, so the latter is still appended.
        QTest::newRow("another shortcut's signifier: both kept")
            << u"Pay rent !hh"_s << OptionalDate() << OptionalPriority(Priority::high)
            << OptionalLine(u"Pay rent 🔺 ⏫"_s);
        // The typed word counts from 2024-05-03 and gives 2024-05-04; the menu's 2024-05-10 is
        // left out.
        QTest::newRow("typed due date wins over the menu")
            << u"Call Bo 📅 tomorrow"_s << OptionalDate(QDate(2024, 5, 10)) << OptionalPriority()
            << OptionalLine(u"Call Bo 📅 2024-05-04"_s);
        // A scheduled date is no due date, so it does not hold back the menu's choice.
        QTest::newRow("scheduled word expanded, menu due appended")
            << u"Plan ⏳ today"_s << OptionalDate(tomorrow) << OptionalPriority()
            << OptionalLine(u"Plan ⏳ 2024-05-03 📅 2024-05-04"_s);
    }

    void composesTheLine()
    {
        QFETCH(QString, draft);
        QFETCH(OptionalDate, due);
        QFETCH(OptionalPriority, priority);
        QFETCH(OptionalLine, expected);
        QCOMPARE(QuickAddLine::compose(draft, due, priority, Test::contextIn("Europe/Berlin")),
            expected);
    }

    void dueChoicesCountCalendarDays_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QuickAddLine::DueChoice>("choice");
        QTest::addColumn<QDate>("expected");

        using C = QuickAddLine::DueChoice;
        // The same rows run in every test zone, with the zone in the row's name to tell failures
        // apart. The local date alone decides: 23:59 is still today, and 28 May plus 7 days passes
        // the 31st to reach 4 June.
        for (const QByteArray &zone : Test::zones()) {
            QTest::addRow("%s today", zone.constData())
                << zone << QDate(2024, 5, 3) << QTime(23, 59) << C::today << QDate(2024, 5, 3);
            QTest::addRow("%s tomorrow", zone.constData())
                << zone << QDate(2024, 5, 3) << QTime(10, 0) << C::tomorrow << QDate(2024, 5, 4);
            QTest::addRow("%s next week over a month end", zone.constData())
                << zone << QDate(2024, 5, 28) << QTime(10, 0) << C::nextWeek << QDate(2024, 6, 4);
        }
        // The clocks go back that day, so adding 24 hours to 00:30 would give 23:30 on the same 27
        // October. Counting days gives the 28th.
        QTest::newRow("tomorrow early on a 25-hour day")
            << QByteArray("Europe/Berlin") << QDate(2024, 10, 27) << QTime(0, 30) << C::tomorrow
            << QDate(2024, 10, 28);
        // The next day lacks an hour, so adding 24 hours to 23:30 on 30 March would skip it and
        // give 00:30 on 1 April.
        QTest::newRow("tomorrow late before a 23-hour day")
            << QByteArray("Europe/Berlin") << QDate(2024, 3, 30) << QTime(23, 30) << C::tomorrow
            << QDate(2024, 3, 31);
        // The change falls on 3 November, inside the week; the date still moves by exactly seven
        // days.
        QTest::newRow("next week across the autumn change")
            << QByteArray("America/New_York") << QDate(2024, 10, 31) << QTime(23, 30) << C::nextWeek
            << QDate(2024, 11, 7);
    }

    void dueChoicesCountCalendarDays()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        QFETCH(QTime, time);
        QFETCH(QuickAddLine::DueChoice, choice);
        QFETCH(QDate, expected);
        QCOMPARE(QuickAddLine::dueDay(choice, Test::contextIn(zone, day, time)), expected);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::QuickAddLineTest)
#include "quickaddlinetest.moc"
