/*
 * Tests ListSwitcherOverlay, the sheet for jumping to a list, on a full application state over a
 * temporary vault. Typing in its field filters the rows, the arrow keys move a highlight, Return
 * or a click makes a list active and closes, and Escape only closes. Whether the sheet is open is
 * a flag in AppState, so the tests read it there and not from the widget. Two tests fill larger
 * vaults of their own to count model signals and titles searched.
 */
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>

#include "app/listnavigation.h"
#include "testlib/appharness.h"
#include "testlib/testmain.h"
#include "views/sidebar/listswitcheroverlay.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::AppHarness;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

// Reduces lists to their titles, so that a failed comparison shows readable text.
QStringList titles(const QList<TaskList> &lists)
{
    QStringList result;
    for (const TaskList &list : lists)
        result.append(list.title());
    return result;
}

} // namespace

class ListSwitcherOverlayTest : public QObject {
    Q_OBJECT

    // Lists: Today, Inbox, Completed, Holiday plans, Someday, Work.
    TempVault m_folder { { u"Work.md"_s, u"- [ ] report\n" },
        { u"Holiday plans.md"_s, u"- [ ] book\n" }, { u"Someday.md"_s, u"- [ ] sail\n" } };
    std::unique_ptr<AppHarness> m_harness;
    // Points to the state that the harness returned, so it is good only until cleanup drops the
    // harness.
    AppState *m_state = nullptr;
    std::unique_ptr<ListSwitcherOverlay> m_sheet;

    // Looked up on each call, because present() replaces the sheet and its children.
    QLineEdit *field() const { return m_sheet->findChild<QLineEdit *>(u"listSwitcherField"_s); }
    QListView *results() const { return m_sheet->findChild<QListView *>(u"listSwitcherResults"_s); }
    int rowCount() const { return results()->model()->rowCount(); }
    QVariant rowData(int row, int role = Qt::DisplayRole) const
    {
        return results()->model()->index(row, 0).data(role);
    }
    // What the sheet's host does: a fresh sheet for each showing.
    void present()
    {
        m_state->setShowListSwitcher(true);
        // The new sheet is built before the assignment deletes the old one, so for a moment both
        // exist on the same state.
        m_sheet = std::make_unique<ListSwitcherOverlay>(*m_state);
        m_sheet->show();
    }
    bool isOpen() const { return m_state->showListSwitcher(); }

private Q_SLOTS:
    void init()
    {
        m_harness = std::make_unique<AppHarness>();
        m_state = &m_harness->startWith({ m_harness->vaultFor(m_folder) });
        // Three smart lists and one for each of the three notes. Tests below rely on these six and
        // their order.
        QCOMPARE(m_state->navigation().lists().size(), 6);
    }

    void cleanup()
    {
        // The sheet was built on the harness's state, so it must go first.
        m_sheet.reset();
        m_harness.reset();
    }

    void filtersByTrimmedCaseFreeSubstring_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");

        const QStringList all { u"Today"_s, u"Inbox"_s, u"Completed"_s, u"Holiday plans"_s,
            u"Someday"_s, u"Work"_s };
        QTest::newRow("empty: every list in order") << QString() << all;
        QTest::newRow("spaces only: as empty") << u"  \t "_s << all;
        // Matches keep the order of the lists and are not ranked by where "day" occurs.
        QTest::newRow("day with spaces around, in list order")
            << u"  day "_s << QStringList { u"Today"_s, u"Holiday plans"_s, u"Someday"_s };
        QTest::newRow("capitals match small letters") << u" INB "_s << QStringList { u"Inbox"_s };
        // Only the ends are trimmed; the space inside is part of the search.
        QTest::newRow("inside a word") << u"liday p"_s << QStringList { u"Holiday plans"_s };
        // Both letters occur in "Holiday plans" in this order, but not side by side.
        QTest::newRow("no fuzzy match") << u"hp"_s << QStringList();
        // Spaces and tabs are trimmed but a line break is not, unlike with QString::trimmed, so
        // nothing matches.
        QTest::newRow("a line break is not trimmed") << u"work\n"_s << QStringList();
    }

    void filtersByTrimmedCaseFreeSubstring()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        // Checks the filter by itself first, then the rows that the sheet makes of it.
        QCOMPARE(
            titles(ListSwitcherOverlay::filter(m_state->navigation().lists(), query)), expected);
        present();
        // setText emits textChanged but not textEdited, so the sheet must follow changes made by
        // code too.
        field()->setText(query);
        QCOMPARE(rowCount(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(rowData(i).toString(), expected.at(i));
    }

    void opensWithTheFirstRowHighlightedAndReturnShowsIt()
    {
        // With Inbox active, the highlight still starts on the first row and not on the active
        // list, and Return then makes a change that can be seen.
        m_state->navigation().selectList(u"smart.inbox"_s);
        present();
        QCOMPARE(m_sheet->highlightedIndex(), 0);
        QCOMPARE(field()->text(), QString());
        QTest::keyClick(field(), Qt::Key_Return);
        QCOMPARE(m_state->navigation().activeListId(), std::optional(u"smart.today"_s));
        QVERIFY(!isOpen());
    }

    void arrowsStopAtBothEnds()
    {
        present();
        // Leaves three rows, Today, Holiday plans and Someday, so the highlight runs from 0 to 2.
        QTest::keyClicks(field(), u"day"_s);
        QTest::keyClick(field(), Qt::Key_Up);
        QCOMPARE(m_sheet->highlightedIndex(), 0);
        // Five steps over three rows: the highlight stops at the last one and does not wrap round
        // to the first.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(field(), Qt::Key_Down);
        QCOMPARE(m_sheet->highlightedIndex(), 2);
        QTest::keyClick(field(), Qt::Key_Up);
        QCOMPARE(m_sheet->highlightedIndex(), 1);
        // The highlight is drawn on that row only.
        QVERIFY(rowData(1, Qt::BackgroundRole) != rowData(0, Qt::BackgroundRole));
        QVERIFY(rowData(0, Qt::BackgroundRole) == rowData(2, Qt::BackgroundRole));

        // Typing puts the highlight back on the first row.
        QTest::keyClick(field(), Qt::Key_S);
        // "days" matches no title, so this is 0 with no rows at all.
        QCOMPARE(m_sheet->highlightedIndex(), 0);
        // Back to "day" with its three rows; one step down then highlights Holiday plans.
        QTest::keyClick(field(), Qt::Key_Backspace);
        QTest::keyClick(field(), Qt::Key_Down);
        QTest::keyClick(field(), Qt::Key_Return);
        // The id of a note's list ends in its file name, percent-encoded, so the space is %20.
        QCOMPARE(m_state->navigation().activeListId()->endsWith(u"Holiday%20plans.md"_s), true);
        QVERIFY(!isOpen());
    }

    void returnWithNoMatchKeepsItOpen()
    {
        present();
        const auto active = m_state->navigation().activeListId();
        QTest::keyClicks(field(), u"nothing like it"_s);
        QTest::keyClick(field(), Qt::Key_Down);
        // With no rows there is nowhere to go, and the index must stay at 0.
        QCOMPARE(m_sheet->highlightedIndex(), 0);
        // There is no row to show, so Return neither closes the sheet nor changes the active list.
        QTest::keyClick(field(), Qt::Key_Return);
        QVERIFY(isOpen());
        QCOMPARE(m_state->navigation().activeListId(), active);
    }

    void clickingARowShowsThatList()
    {
        present();
        QListView *list = results();
        // The rectangle is in the viewport's coordinates, so the click is sent to the viewport and
        // not to the view.
        const QRect third = list->visualRect(list->model()->index(2, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(m_state->navigation().activeListId(), std::optional(u"smart.completed"_s));
        QVERIFY(!isOpen());
    }

    void escapeClosesWithoutAChange()
    {
        m_state->navigation().selectList(u"smart.inbox"_s);
        present();
        QTest::keyClick(field(), Qt::Key_Down);
        QTest::keyClick(field(), Qt::Key_Escape);
        QVERIFY(!isOpen());
        QCOMPARE(m_state->navigation().activeListId(), std::optional(u"smart.inbox"_s));
    }

    void reopensEmpty()
    {
        present();
        QTest::keyClicks(field(), u"work"_s);
        QTest::keyClick(field(), Qt::Key_Escape);
        // A second showing on the same state: the query typed before must not come back with it.
        present();
        QCOMPARE(field()->text(), QString());
        QCOMPARE(m_sheet->highlightedIndex(), 0);
        QCOMPARE(rowCount(), 6);
    }

    // A vault of thousands of notes: opening the sheet, typing and moving the highlight each
    // touch the rows in one step, not once per list.
    void manyListsFillInOneStep()
    {
        TempVault many;
        for (int i = 0; i < 400; ++i)
            many.write(u"Note %1.md"_s.arg(i), u"- [ ] task\n"_s);
        AppHarness harness;
        AppState &state = harness.startWith({ harness.vaultFor(many) });
        // The 400 notes and the three smart lists.
        QCOMPARE(state.navigation().lists().size(), 403);
        state.setShowListSwitcher(true);
        ListSwitcherOverlay sheet(state);
        sheet.show();
        auto *view = sheet.findChild<QListView *>(u"listSwitcherResults"_s);
        auto *field = sheet.findChild<QLineEdit *>(u"listSwitcherField"_s);
        QCOMPARE(view->model()->rowCount(), 403);
        // The spies start after the sheet has opened, so they count only what the keys below
        // cause.
        QSignalSpy resets(view->model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(view->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(view->model(), &QAbstractItemModel::dataChanged);

        QTest::keyClick(field, Qt::Key_1);
        // The whole result is swapped in one reset, with no insertion row by row.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(inserts.count(), 0);
        // Of 0 to 399, those with a 1 in them are 19 below 100, all 100 from 100 to 199, and 19 in
        // each of the two hundreds after: 157.
        QCOMPARE(view->model()->rowCount(), 157);
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(resets.count(), 1);
        // One change for the row that loses the highlight and one for the row that gains it,
        // however many rows there are.
        QCOMPARE(changes.count(), 2);
        QCOMPARE(sheet.highlightedIndex(), 1);
        QCOMPARE(view->model()->index(1, 0).data().toString(), u"Note 10"_s);
    }

    // Each key shows what a search of every title finds, but a key that adds to the query looks
    // only at the lists matched so far: a vault of a hundred thousand notes stalled the window
    // for each letter typed. Any other edit looks at every list again.
    void typingOnLooksOnlyAtTheListsMatchedSoFar()
    {
        TempVault many;
        for (int i = 0; i < 200; ++i)
            many.write(u"Note %1.md"_s.arg(i), u"- [ ] task\n"_s);
        AppHarness harness;
        AppState &state = harness.startWith({ harness.vaultFor(many) });
        QCOMPARE(state.navigation().lists().size(), 203);
        state.setShowListSwitcher(true);
        ListSwitcherOverlay sheet(state);
        sheet.show();
        auto *field = sheet.findChild<QLineEdit *>(u"listSwitcherField"_s);
        auto *view = sheet.findChild<QListView *>(u"listSwitcherResults"_s);

        // One key press and what must hold after it: the field's text, the rows shown, and how
        // many titles were searched to find them.
        struct Step {
            int key;
            QString query;
            int matched;
            int lookedAt;
        };
        // The steps build on each other. When a key adds to the query, lookedAt is the matched
        // count of the step before: "note 12" searches the 111 titles left by "note 1". After a
        // Backspace, titles dropped earlier may match again, so all 203 are searched.
        const Step steps[] = {
            { Qt::Key_N, u"n"_s, 201, 203 }, // Inbox and every note
            { Qt::Key_O, u"no"_s, 200, 201 }, { Qt::Key_T, u"not"_s, 200, 200 },
            { Qt::Key_E, u"note"_s, 200, 200 }, { Qt::Key_Space, u"note "_s, 200, 200 },
            { Qt::Key_1, u"note 1"_s, 111, 200 }, // Note 1, 10-19, 100-199
            { Qt::Key_2, u"note 12"_s, 11, 111 }, // Note 12, 120-129
            { Qt::Key_Backspace, u"note 1"_s, 111, 203 },
            { Qt::Key_Backspace, u"note "_s, 200, 203 },
            { Qt::Key_9, u"note 9"_s, 11, 200 }, // Note 9, 90-99
        };
        for (const Step &step : steps) {
            QTest::keyClick(field, Qt::Key(step.key));
            QCOMPARE(field->text(), step.query);
            // Counts the search for this key alone, not a running total.
            QCOMPARE(sheet.titlesLookedAt(), step.lookedAt);
            QCOMPARE(view->model()->rowCount(), step.matched);
            QStringList shown;
            for (int row = 0; row < view->model()->rowCount(); ++row)
                shown.append(view->model()->index(row, 0).data().toString());
            // The narrowed search must give the same titles in the same order as filtering every
            // list afresh.
            QCOMPARE(
                shown, titles(ListSwitcherOverlay::filter(state.navigation().lists(), step.query)));
            // A check that does not rely on filter() itself. The as_const keeps the loop from
            // detaching the list.
            for (const QString &title : std::as_const(shown))
                QVERIFY2(title.toLower().contains(step.query), qPrintable(title));
        }
        // Return shows the highlighted match.
        QTest::keyClick(field, Qt::Key_Return);
        // Typing had put the highlight on the first match, and "note 9" finds Note 9 before the
        // nineties.
        QVERIFY(state.navigation().activeListId()->endsWith(u"Note%209.md"_s));
    }

    void listsPublishedWhileOpenShowAtOnce()
    {
        present();
        QTest::keyClicks(field(), u"later"_s);
        // No title matches yet, so the row that appears below can only come from the new note.
        QCOMPARE(rowCount(), 0);
        m_folder.write(u"Later.md"_s, u"- [ ] someday\n"_s);
        // Nothing is typed meanwhile: the open sheet must filter again when the lists change. The
        // note reaches it through the application's own update, which takes time, hence the long
        // limit.
        QTRY_COMPARE_WITH_TIMEOUT(rowCount(), 1, 30000);
        // The folder is shared by the tests of this class, and init() expects exactly six lists.
        m_folder.remove(u"Later.md"_s);
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::ListSwitcherOverlayTest)
#include "listswitcheroverlaytest.moc"
