/*
 * Tests DateRow, which shows an optional date and reports a pick or a clearing through a callback.
 * Clicks go to its real child widgets, found by object name, and the reports gather in a list
 * emptied before each test. A fake clock is set to a moment when UTC and Berlin are on different
 * days, so a mix-up of zones shows. The row keeps showing its date until setDate is called, and
 * setDate itself reports nothing.
 */
#include <QApplication>
#include <QCalendarWidget>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "testlib/fakeclock.h"
#include "testlib/testmain.h"
#include "views/detail/daterow.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

using Change = std::optional<QDateTime>;

// Clicks the day `day` of the month the calendar shows, as a user would.
void clickDay(QCalendarWidget *calendar, int day)
{
    // The calendar has no accessor for its grid of days, so the inner table is found by type.
    auto *view = calendar->findChild<QTableView *>();
    QVERIFY(view);
    QAbstractItemModel *model = view->model();
    // Rows after the header; a day number in the first rows may belong to the previous month.
    for (int row = 1; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            // A number can appear twice in the grid. A 28 in row 1 is from the month before, and a
            // 3 in row 5 or later is from the month after; both are passed over.
            if (model->data(index).toInt() != day || (row == 1 && day > 20)
                || (row >= 5 && day < 15))
                continue;
            QTest::mouseClick(
                view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
            return;
        }
    }
    QFAIL("day not shown");
}

} // namespace

class DateRowTest : public QObject {
    Q_OBJECT

    // 23:30 UTC on 5 March is already 6 March in Berlin.
    Test::FakeClock m_clock { QDateTime(QDate(2025, 3, 5), QTime(23, 30), QTimeZone::utc()),
        QTimeZone("Europe/Berlin") };
    // The reports in the order they came; an entry without a value means the date was cleared.
    QList<Change> m_changes;

    DateRow::OnChange recorder()
    {
        return [this](Change date) { m_changes.append(date); };
    }
    // In winter this is 23:00 UTC on the day before: midnight on 6 March is 23:00 UTC on 5 March.
    QDateTime berlinMidnight(QDate day) const
    {
        return QDateTime(day, QTime(0, 0), QTimeZone("Europe/Berlin"));
    }

private Q_SLOTS:
    void init() { m_changes.clear(); }
    // Runs after a failed test too, so the German locale set below cannot reach the next one.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void withoutADateAddSetsTheStartOfToday()
    {
        DateRow row(u"Due"_s, u"📅"_s, std::nullopt, recorder(), m_clock);
        // A child counts as visible only once its window is shown, so the checks below need this.
        row.show();
        auto *add = row.findChild<QPushButton *>(u"dateRowAdd"_s);
        QVERIFY(add->isVisible());
        QVERIFY(!row.findChild<QPushButton *>(u"dateRowChip"_s)->isVisible());
        QVERIFY(!row.findChild<QToolButton *>(u"dateRowClear"_s)->isVisible());
        QCOMPARE(add->text(), u"Add"_s);
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(m_changes.size(), 1);
        QVERIFY(m_changes[0].has_value());
        // The start of the day in Berlin, not of the UTC day, which is still 5 March. Both sides
        // are turned to UTC to compare the moments.
        QCOMPARE(m_changes[0]->toUTC(), berlinMidnight(QDate(2025, 3, 6)).toUTC());
        // The row never changes its own date.
        QCOMPARE(row.date(), std::nullopt);
    }

    void aDateShowsTheChipInEnglishAndClearGivesNone()
    {
        // A German default must not change the chip's text, which stays in English.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        DateRow row(u"Scheduled"_s, u"⏳"_s, berlinMidnight(QDate(2025, 3, 5)), recorder(), m_clock);
        row.show();
        auto *chip = row.findChild<QPushButton *>(u"dateRowChip"_s);
        auto *clear = row.findChild<QToolButton *>(u"dateRowClear"_s);
        QVERIFY(chip->isVisible());
        QVERIFY(clear->isVisible());
        QVERIFY(!row.findChild<QPushButton *>(u"dateRowAdd"_s)->isVisible());
        QCOMPARE(chip->text(), u"Mar 5, 2025"_s);
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(m_changes, QList<Change> { std::nullopt });
    }

    void theCalendarStaysOpenAcrossPicks()
    {
        DateRow row(u"Start"_s, u"🛫"_s, berlinMidnight(QDate(2025, 3, 5)), recorder(), m_clock);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(!row.isPickerShown());
        QTest::mouseClick(row.findChild<QPushButton *>(u"dateRowChip"_s), Qt::LeftButton);
        QVERIFY(row.isPickerShown());
        // The calendar opens on the row's own date, so clickDay works on March 2025.
        QCOMPARE(row.calendar()->selectedDate(), QDate(2025, 3, 5));
        for (int day : { 10, 12, 17 })
            clickDay(row.calendar(), day);
        // Each pick is reported at once, as a midnight in Berlin, without waiting for the calendar
        // to close.
        QCOMPARE(m_changes,
            (QList<Change> { berlinMidnight(QDate(2025, 3, 10)), berlinMidnight(QDate(2025, 3, 12)),
                berlinMidnight(QDate(2025, 3, 17)) }));
        QVERIFY(row.isPickerShown());
    }

    void theShownDateFollowsTheEditor()
    {
        DateRow row(u"Due"_s, u"📅"_s, std::nullopt, recorder(), m_clock);
        row.show();
        row.setDate(berlinMidnight(QDate(2025, 12, 24)));
        QCOMPARE(row.findChild<QPushButton *>(u"dateRowChip"_s)->text(), u"Dec 24, 2025"_s);
        QVERIFY(!row.findChild<QPushButton *>(u"dateRowAdd"_s)->isVisible());
        row.setDate(std::nullopt);
        QVERIFY(row.findChild<QPushButton *>(u"dateRowAdd"_s)->isVisible());
        // Dates set by code are not reported; otherwise an editor updating the row would get its
        // own change back as a user's.
        QVERIFY(m_changes.isEmpty());
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::DateRowTest)
#include "daterowtest.moc"
