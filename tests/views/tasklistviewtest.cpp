/*
 * Drives a real task list view over temporary notes and checks what it shows: rows, counts, chips,
 * focus, painted colours and the text written back to disk. A typical test builds a Screen, picks
 * a list through the navigation, then acts by key, by click or by a hand-made publication, and
 * compares the model's rows as text. Rows are flattened to strings first, so one comparison covers
 * order, headings and nesting. Where the cost of a change matters, the model's reset signals and
 * its count of built or visited rows are checked too. Edits reach the files through a queue, so
 * file text is read only once the state is idle.
 */
#include <cmath>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

#include "app/appearance.h"
#include "app/appstate.h"
#include "app/editpipeline.h"
#include "app/listfilter.h"
#include "app/listnavigation.h"
#include "app/listqueries.h"
#include "app/listtally.h"
#include "app/tasklistlayout.h"
#include "app/tasklistmodel.h"
#include "app/vaultsession.h"
#include "tasklistviewscreen.h"
#include "testlib/appharness.h"
#include "testlib/recordingurlopener.h"
#include "testlib/testmain.h"
#include "views/placeholders/emptystateview.h"
#include "views/tasklist/tasklistview.h"
#include "views/tasklist/taskrowdelegate.h"
#include "views/tasklist/taskrowsview.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::AppHarness;
using Quorrel::Test::child;
using Quorrel::Test::projectNote;
using Quorrel::Test::Screen;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then the three are
// weighted by how bright the eye finds them. The weights add up to 1, so black gives 0 and white
// gives 1.
double luminance(const QColor &colour)
{
    // Very dark channels use the straight part of the sRGB curve, the rest the power part. A
    // channel at 1.0 gives (1.055 / 1.055) to the power 2.4, which is 1.
    const auto linear
        = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF())
        + 0.0722 * linear(colour.blueF());
}

// WCAG contrast ratio, the same whichever colour comes first because the lighter one is put on
// top. It runs from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 + 0.05).
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Qt's standard palette, or a dark one as a dark desktop theme sets it.
QPalette schemePalette(bool dark)
{
    // A copy to change: roles not named below keep their standard colours in the dark palette too,
    // among them the placeholder colour, which the field test sets for itself.
    QPalette palette = QApplication::style()->standardPalette();
    if (dark) {
        for (const auto role : { QPalette::Window, QPalette::Base, QPalette::Button })
            palette.setColor(role, QColor(41, 41, 41));
        for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
            palette.setColor(role, Qt::white);
    }
    return palette;
}

// The strongest contrast any painted pixel of the field makes with its corner, which shows
// the surface behind the text.
double strongestTextContrast(QWidget *field)
{
    // The window is grabbed, not the field alone, so that whatever the parents paint behind a
    // see-through field or label is in the picture. The field's corner is mapped to window
    // coordinates to cut out just its area.
    QWidget *window = field->window();
    const QImage image
        = window->grab(QRect(field->mapTo(window, QPoint(0, 0)), field->size())).toImage();
    // One pixel in from the corner is taken as the background, so the measure holds only for
    // widgets that draw no text or icon there.
    const QColor surface = image.pixelColor(1, 1);
    // 1 is the lowest ratio there can be, so a field that paints nothing visible reports 1 and
    // fails any readable limit. Taking the maximum looks past the blended edge pixels of the
    // glyphs to their full colour.
    double best = 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), surface));
    }
    return best;
}

// Turns one row into a line of text for comparison. A header becomes its title after "# "; a task
// gets two spaces for each level of depth, so D1 at depth 1 reads "  D1".
QString describeRow(const TaskListRow &row)
{
    // Headers are dealt with first because the line after this reads the row's task, which is
    // meant for task rows.
    if (row.kind == TaskListRow::Kind::header)
        return u"# "_s + row.title();
    return QString(row.depth * 2, u' ') + row.task->text;
}

// The rows as the model holds them, top to bottom, including those scrolled out of sight. It says
// nothing about painting; tests that care about that grab the widget or ask for row rectangles.
QStringList shownRows(const TaskListView &view)
{
    QStringList out;
    for (const TaskListRow &row : view.model()->rows())
        out.append(describeRow(row));
    return out;
}

} // namespace

// Qt Test calls each private slot as a test. A slot ending in _data runs before the slot of the
// same name and fills the table whose rows that slot is then run with.
class TaskListViewTest : public QObject {
    Q_OBJECT

    Log::Capture m_quiet;

private Q_SLOTS:
    // Qt Test runs this before every test and every data row. The readability tests replace the
    // application's palette, which outlives their screens, so without this a dark palette would
    // leak into the tests that follow.
    void init() { QApplication::setPalette(QApplication::style()->standardPalette()); }

    // Subtasks count like tasks: B, C, D1 and E are open, A and D are done, which gives 4 and 2.
    void headerCountsAndHeadingGroups()
    {
        Screen screen({ { u"Project Alpha.md"_s, projectNote } });
        screen.showList(u"Project Alpha"_s);
        TaskListView &view = *screen.view;
        QCOMPARE(child<QLabel>(view, u"listTitle"_s)->text(), u"Project Alpha"_s);
        QCOMPARE(child<QLabel>(view, u"openCount"_s)->text(), u"4 open"_s);
        QCOMPARE(child<QLabel>(view, u"doneCount"_s)->text(), u"2 done"_s);
        QVERIFY(child<QLabel>(view, u"countDot"_s)->isVisible());
        // Within each heading group open tasks come before done ones, so B precedes A, and E
        // precedes D although D is written first. D1 is open but stays under its finished parent
        // instead of moving up among the open tasks.
        QCOMPARE(shownRows(view),
            (QStringList { u"B #home"_s, u"A"_s, u"# Plan"_s, u"C #home #work"_s, u"E"_s, u"D"_s,
                u"  D1"_s }));
        QCOMPARE(child<QLineEdit>(view, u"composerField"_s)->placeholderText(),
            u"Add a task to “Project Alpha”…"_s);
    }

    // With nothing done, the done count and the dot that parts it from the open count are both
    // hidden, so the header does not read "0 done". Visibility can be checked because Screen has
    // already shown the view.
    void noDoneTasksHideTheDot()
    {
        Screen screen({ { u"a.md"_s, u"- [ ] one\n- [ ] two\n" } });
        screen.showList(u"a"_s);
        QCOMPARE(child<QLabel>(*screen.view, u"openCount"_s)->text(), u"2 open"_s);
        QVERIFY(!child<QLabel>(*screen.view, u"countDot"_s)->isVisible());
        QVERIFY(!child<QLabel>(*screen.view, u"doneCount"_s)->isVisible());
    }

    // One row for each expected set of texts. The filtered row uses Today, whose own texts differ,
    // so it shows that an active filter wins over the kind of list.
    void emptyStateTexts_data()
    {
        QTest::addColumn<TaskList::Kind>("kind");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("filter, any list")
            << TaskList::today << true << u"No matches"_s
            << u"Try a different search, or clear the tag filter."_s << u"magnifyingglass"_s;
        QTest::newRow("today") << TaskList::today << false << u"Nothing for today"_s
                               << u"You're caught up. Anything with 📅 today or earlier appears "
                                  u"here."_s
                               << u"sun.max"_s;
        QTest::newRow("inbox")
            << TaskList::inbox << false << u"Inbox is empty"_s
            << u"Tasks without a 📅 due, ⏳ scheduled, or 🛫 start date land "
               u"here."_s
            << u"tray"_s;
        QTest::newRow("completed")
            << TaskList::completed << false << u"No completed tasks yet"_s
            << u"Finished tasks across the vault appear here in completion order."_s
            << u"checkmark.circle"_s;
        QTest::newRow("a note") << TaskList::file << false << u"No tasks here yet"_s
                                << u"Add one above. It lands at the end of this file."_s
                                << u"checkmark.circle"_s;
    }
    // The texts come from a static function, so no vault or view is needed here. The whole triple
    // is compared at once: title, message and symbol.
    void emptyStateTexts()
    {
        QFETCH(TaskList::Kind, kind);
        QFETCH(bool, filtered);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, symbol);
        QCOMPARE(TaskListView::emptyTexts(kind, filtered),
            (TaskListView::EmptyTexts { title, message, symbol }));
    }

    // The vault's only task is finished, so it does not belong in the inbox and the inbox is empty
    // with no filter set.
    void emptyListsShowTheirStateAndASpacesOnlySearchCountsAsAFilter()
    {
        Screen screen({ { u"a.md"_s, u"- [x] finished\n"_s } });
        screen.state->navigation().selectList(u"smart.inbox"_s);
        TaskListView &view = *screen.view;
        QCOMPARE(child<QStackedWidget>(view, u"taskListContent"_s)->currentWidget()->objectName(),
            u"emptyState"_s);
        QCOMPARE(child<QLabel>(view, u"emptyStateTitle"_s)->text(), u"Inbox is empty"_s);
        // An empty list with no filter has nothing to search, so the filter area is hidden.
        QVERIFY(!child<QWidget>(view, u"filterArea"_s)->isVisible());

        // Three spaces are not trimmed away: they switch the text to "No matches" and bring the
        // filter area back, which gives the user a way to clear the query.
        screen.state->navigation().setSearchQuery(u"   "_s);
        QCOMPARE(child<QLabel>(view, u"emptyStateTitle"_s)->text(), u"No matches"_s);
        QVERIFY(child<QWidget>(view, u"filterArea"_s)->isVisible());
    }

    void composerCapturesTrimmedExpandedText()
    {
        Screen screen({ { u"Project Alpha.md"_s, projectNote } });
        screen.showList(u"Project Alpha"_s);
        auto *field = child<QLineEdit>(*screen.view, u"composerField"_s);

        // Text that is blank once trimmed is not submitted: Return leaves it in the field.
        field->setText(u" \t "_s);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->text(), u" \t "_s);
        // settledText first waits for queued edits, so an unchanged file here means that no edit
        // was made, not that one is still on its way.
        QCOMPARE(screen.settledText(u"Project Alpha.md"_s), QString::fromUtf16(projectNote));

        // 3 May 2024 is a Friday: "fri" is the next one.
        field->setText(u"  Buy milk !high 📅 fri\t"_s);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->text(), QString());
        // One line shows three steps: outer spaces and the tab are trimmed, "!high" becomes the
        // priority sign, and "fri" becomes a date. As today is itself a Friday, the date is a week
        // ahead, 10 May and not 3 May. The new line lands at the end of the file.
        QCOMPARE(screen.settledText(u"Project Alpha.md"_s),
            QString::fromUtf16(projectNote) + u"- [ ] Buy milk ⏫ 📅 2024-05-10\n"_s);
        // The field should keep the keyboard for the next task. Where the platform gives no window
        // the focus, no field can have it either, so that case is let through.
        QTRY_VERIFY(field->hasFocus() || !QApplication::focusWindow());
    }

    // Once a submission has emptied the composer, Ctrl+Z and Ctrl+Shift+Z in it reach the
    // window's Undo and Redo commands; the field never brings the submitted draft back.
    void composerLeavesUndoToTheWindow()
    {
        Screen screen({ { u"a.md"_s, u"- [ ] one\n"_s } });
        screen.showList(u"a"_s);
        int undos = 0;
        int redos = 0;
        // Stands in for the window's own commands: an action on the view that counts how often its
        // shortcut fires. The count is captured by reference, so the integers must stay in scope
        // while keys are sent. The application-wide context lets the shortcut fire whichever
        // widget has the focus.
        const auto command = [&screen](const QKeySequence &keys, int &count) {
            auto *action = new QAction(screen.view.get());
            action->setShortcut(keys);
            action->setShortcutContext(Qt::ApplicationShortcut);
            screen.view->addAction(action);
            QObject::connect(action, &QAction::triggered, [&count] { ++count; });
        };
        command(QKeySequence(Qt::CTRL | Qt::Key_Z), undos);
        command(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), redos);
        auto *field = child<QLineEdit>(*screen.view, u"composerField"_s);
        field->setFocus();
        // Typed key by key on purpose: QLineEdit's setText clears its undo history, while typing
        // fills it, and only then is there a draft that Ctrl+Z could bring back.
        QTest::keyClicks(field, u"catch this"_s);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(screen.settledText(u"a.md"_s), u"- [ ] one\n- [ ] catch this\n"_s);
        // A QLineEdit normally claims the undo and redo keys before shortcuts see them. A count of
        // exactly one each shows that the composer lets them pass, and the empty field shows that
        // it did not act on them as well.
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(undos, 1);
        QCOMPARE(redos, 1);
        QCOMPARE(field->text(), QString());
    }

    // The target is looked up when Return is pressed, not when typing starts. The draft survives
    // the switch from the note to the inbox, and the placeholder already names the new target.
    void aDraftGoesWhereTheListIsWhenSubmitted()
    {
        Screen screen({ { u"a.md"_s, u"- [ ] one\n"_s } });
        screen.showList(u"a"_s);
        auto *field = child<QLineEdit>(*screen.view, u"composerField"_s);
        field->setText(u"catch this"_s);
        screen.state->navigation().selectList(u"smart.inbox"_s);
        QCOMPARE(field->placeholderText(), u"Capture to inbox…"_s);
        QTest::keyClick(field, Qt::Key_Return);
        // The vault began without Inbox.md, so this capture also creates the file. The check of
        // a.md after it shows that the task was not written to both places.
        QCOMPARE(screen.settledText(u"Inbox.md"_s), u"- [ ] catch this\n"_s);
        QCOMPARE(screen.settledText(u"a.md"_s), u"- [ ] one\n"_s);
    }

    // Completed takes no new tasks, so its placeholder is empty and its composer is hidden.
    void composerPlaceholdersAndTheCompletedList()
    {
        QCOMPARE(TaskListView::composerPlaceholder(TaskList::today),
            u"Add a task to today's daily note…"_s);
        QCOMPARE(TaskListView::composerPlaceholder(TaskList::inbox), u"Capture to inbox…"_s);
        QCOMPARE(TaskListView::composerPlaceholder(TaskList::completed), QString());

        Screen screen({ { u"a.md"_s, u"- [x] finished\n    - [ ] open child\n"_s } });
        screen.state->navigation().selectList(u"smart.completed"_s);
        QVERIFY(!child<QWidget>(*screen.view, u"composer"_s)->isVisible());
        // The open child is shown under its finished parent, so it is counted as well: 1 open
        // beside 1 done, even on the Completed list.
        QCOMPARE(child<QLabel>(*screen.view, u"openCount"_s)->text(), u"1 open"_s);
        QCOMPARE(child<QLabel>(*screen.view, u"doneCount"_s)->text(), u"1 done"_s);
    }

    void searchAndTagChipsFilterTheList()
    {
        Screen screen({ { u"Project Alpha.md"_s, projectNote } });
        screen.showList(u"Project Alpha"_s);
        TaskListView &view = *screen.view;
        auto *searchBox = child<QWidget>(view, u"searchBox"_s);
        // Waits for the first layout: a height read too early could be 0, and the comparison
        // further down would mean nothing.
        QTRY_VERIFY(searchBox->height() > 0);
        const int boxHeight = searchBox->height();
        QTest::keyClicks(child<QLineEdit>(view, u"searchField"_s), u"C"_s);
        QCOMPARE(screen.state->navigation().searchQuery(), u"C"_s);
        // A heading stays only while a task below it is kept: "C" matches one task, under Plan, so
        // that heading is shown and the tasks above it are gone.
        QCOMPARE(shownRows(view), (QStringList { u"# Plan"_s, u"C #home #work"_s }));
        // The clear button shows without making the box taller.
        QTRY_VERIFY(child<QWidget>(view, u"searchClear"_s)->isVisible());
        QApplication::processEvents();
        QCOMPARE(searchBox->height(), boxHeight);
        QTest::mouseClick(child<QWidget>(view, u"searchClear"_s), Qt::LeftButton);
        QCOMPARE(screen.state->navigation().searchQuery(), QString());

        // The chips are read with the search cleared, so they count the whole note: home is on B
        // and C, work on C only, which puts home first.
        const QList<QPushButton *> chips = view.findChildren<QPushButton *>(u"tagChip"_s);
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips[0]->property("tag").toString(), u"home"_s); // most frequent first
        QTest::mouseClick(chips[0], Qt::LeftButton);
        QCOMPARE(screen.state->navigation().tagFilter(), u"home"_s);
        QCOMPARE(shownRows(view), (QStringList { u"B #home"_s, u"# Plan"_s, u"C #home #work"_s }));
        QVERIFY(child<QPushButton>(view, u"tagClear"_s));

        // The active chip clears; another replaces.
        view.toggleTag(u"home"_s);
        // Toggling the tag that is already active turns the filter off. Toggling a different one,
        // as below, swaps it in one step, so at most one tag filters at a time.
        QCOMPARE(screen.state->navigation().tagFilter(), std::nullopt);
        view.toggleTag(u"home"_s);
        view.toggleTag(u"work"_s);
        QCOMPARE(screen.state->navigation().tagFilter(), u"work"_s);
        QTest::mouseClick(child<QPushButton>(view, u"tagClear"_s), Qt::LeftButton);
        QCOMPARE(screen.state->navigation().tagFilter(), std::nullopt);
    }

    // A chip clicked on Today keeps one task of four: clicked again, it shows the very rows
    // shown before it, building none, in one reset each way.
    void aChipClickedTwiceShowsTheRowsAsTheyWere()
    {
        Screen screen({ { u"a.md"_s,
            u"- [ ] a1 📅 2024-04-01\n- [ ] a2 #x 📅 2024-04-02\n  - [ ] a2 child\n"
            "- [ ] a3 📅 2024-04-03\n- [ ] a4 📅 2024-05-03\n"_s } });
        screen.state->navigation().selectList(ListNavigation::todayListId.toString());
        TaskListView &view = *screen.view;
        const QStringList whole = shownRows(view);
        // The harness's today is 3 May 2024, so the three April dates are overdue and a4 is due
        // today. The undated child appears because its parent does.
        QCOMPARE(whole,
            (QStringList { u"# Overdue"_s, u"a1"_s, u"a2 #x"_s, u"  a2 child"_s, u"a3"_s,
                u"# Today"_s, u"a4"_s }));
        QSignalSpy resets(view.model(), &QAbstractItemModel::modelReset);
        QTRY_VERIFY(child<QWidget>(view, u"tagChip"_s)->isVisible());
        QTest::mouseClick(child<QPushButton>(view, u"tagChip"_s), Qt::LeftButton);
        QCOMPARE(screen.state->navigation().tagFilter(), u"x"_s);
        // The child lacks the tag and is left out although its parent is kept. The Today heading
        // goes too, as a4 was its only task.
        QCOMPARE(shownRows(view), (QStringList { u"# Overdue"_s, u"a2 #x"_s }));
        QTest::mouseClick(child<QPushButton>(view, u"tagChip"_s), Qt::LeftButton);
        QCOMPARE(screen.state->navigation().tagFilter(), std::nullopt);
        QCOMPARE(shownRows(view), whole);
        // The count is for the latest change, not a running total. Zero means the rows set aside
        // for the whole list were put back and not laid out again.
        QCOMPARE(view.model()->rowsBuilt(), 0);
        // The spy was made after Today was selected, so just the two clicks are counted.
        QCOMPARE(resets.size(), 2);
    }

    // Back to a list switched away from, with no publication since: its rows come back as
    // they were, none built; after a publication they are built from its tasks.
    void aListSwitchedBackToShowsItsRowsUntilAPublication()
    {
        Screen screen({ { u"a.md"_s,
            u"- [ ] a1 📅 2024-04-01\n- [ ] a2 📅 2024-04-02\n  - [ ] a2 child\n"
            "- [ ] undated\n"_s } });
        ListNavigation &navigation = screen.state->navigation();
        const QString today = ListNavigation::todayListId.toString();
        const QString inbox = TaskList(TaskList::inbox).id();
        navigation.selectList(today);
        TaskListView &view = *screen.view;
        const QStringList todayRows = shownRows(view);
        QCOMPARE(todayRows, (QStringList { u"# Overdue"_s, u"a1"_s, u"a2"_s, u"  a2 child"_s }));
        QSignalSpy resets(view.model(), &QAbstractItemModel::modelReset);

        navigation.selectList(inbox);
        QCOMPARE(shownRows(view), QStringList { u"undated"_s });
        // Kept to compare by identity later: if the list is still the same shared data after two
        // more switches, it was not gathered again.
        const QList<SharedTask> inboxTasks = navigation.sharedTasksForActiveList();
        navigation.selectList(today);
        QCOMPARE(shownRows(view), todayRows);
        QCOMPARE(view.model()->rowsBuilt(), 0);
        navigation.goBack();
        QCOMPARE(shownRows(view), QStringList { u"undated"_s });
        QCOMPARE(view.model()->rowsBuilt(), 0);
        // Taken out of the lists once: not gathered again at each switch.
        QVERIFY(navigation.sharedTasksForActiveList().isSharedWith(inboxTasks));
        // One reset for each switch since the spy was made: to Inbox, to Today, and back to Inbox.
        QCOMPARE(resets.size(), 3);

        // A publication while Inbox is shown: Today's rows are of tasks it replaced.
        TasksByFile next = navigation.tasksByFile();
        // a.md is the only note, so the first entry's first task is a1. It is renamed in a copy of
        // the tasks, and the copy is then published as the indexer would do it.
        TaskItem &first = next.begin()->first();
        first.text = u"a1 renamed"_s;
        screen.state->session().applyIndexerUpdate(next, screen.vault);
        QTRY_COMPARE(navigation.tasksByFile().begin()->first().text, u"a1 renamed"_s);
        // The earlier goBack left Today ahead in the history, so this returns to it. Its set-aside
        // rows still hold the old a1, and showing them would bring back the old name.
        navigation.goForward();
        QCOMPARE(shownRows(view),
            (QStringList { u"# Overdue"_s, u"a1 renamed"_s, u"a2"_s, u"  a2 child"_s }));
        // Headers count as built rows: the Overdue heading, a1, a2 and the child make 4.
        QCOMPARE(view.model()->rowsBuilt(), todayRows.size());
    }

    // A keystroke and a tag chip on a long Today: the list is filtered and counted in chunks
    // beside the pool's threads, and shows in one reset what a walk over every task keeps,
    // with its counts and chips.
    void aKeystrokeOnALongListShowsWhatEveryTaskWalkedKeeps()
    {
        QString text;
        // Every ninth task is done, the tags run from t0 to t3, and every fifth task has a subtask
        // numbered seven times its parent. A digit can thus match a parent and not its subtask, or
        // the other way round.
        for (int i = 0; i < 3 * ListFilter::chunkSize; ++i) {
            text += u"- [%1] task %2 #t%3 📅 2024-04-01\n"_s.arg(i % 9 == 0 ? u"x"_s : u" "_s)
                        .arg(i)
                        .arg(i % 4);
            if (i % 5 == 0)
                text += u"  - [ ] sub %1 #s\n"_s.arg(i * 7);
        }
        Screen screen({ { u"long.md"_s, text } });
        ListNavigation &navigation = screen.state->navigation();
        navigation.selectList(ListNavigation::todayListId.toString());
        // The long list's search forms are laid out on the list queue, after its texts.
        for (int pass = 0; pass < 2; ++pass) {
            // Each pass finishes the queued work, then delivers the events it posted. One pass is
            // not enough, because the search forms follow the texts.
            navigation.drainForTesting();
            QCoreApplication::sendPostedEvents();
        }
        TaskListView &view = *screen.view;
        const QList<SharedTask> whole = navigation.sharedTasksForActiveList();
        // Makes sure that filtering takes more than two chunks. Done tasks are not on Today, which
        // leaves about 8 in 9 of the three chunks, some 2.7 chunks.
        QVERIFY(whole.size() > 2 * ListFilter::chunkSize);
        // The expected result: the filter applied directly to the whole list, apart from whatever
        // the view reuses between keystrokes.
        const auto walked = [&whole](const QString &query, const std::optional<QString> &tag) {
            return ListFilter(query, tag, nullptr, nullptr).apply(whole, nullptr, nullptr);
        };
        const auto rowsOf = [](const QList<SharedTask> &kept) {
            QStringList rows;
            for (const TaskListRow &row :
                TaskListLayout::rowsFor(TaskList(TaskList::today), kept, kept, QList<SharedTask>()))
                rows.append(describeRow(row));
            return rows;
        };
        // Only a task kept with some of its subtasks left out has rows built: those of the tasks
        // kept whole are the whole list's, set aside.
        const auto copiedRows = [&whole](const QList<SharedTask> &kept) {
            qsizetype rows = 0;
            for (const SharedTask &task : kept) {
                // A task kept whole is the very same shared object as in the full list. One that
                // is not found there is a copy made to leave out subtasks, and it costs one row
                // for itself and one for each subtask it still has.
                const bool shared = std::any_of(whole.cbegin(), whole.cend(),
                    [&task](const SharedTask &of) { return of.isSameAs(task); });
                if (!shared)
                    rows += 1 + task->subtasks.size();
            }
            return rows;
        };
        QSignalSpy resets(view.model(), &QAbstractItemModel::modelReset);

        auto *field = child<QLineEdit>(view, u"searchField"_s);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_7);
        QCOMPARE(navigation.searchQuery(), u"7"_s);
        QCOMPARE(resets.size(), 1);
        const QList<SharedTask> kept = walked(u"7"_s, std::nullopt);
        QCOMPARE(shownRows(view), rowsOf(kept));
        // Without at least one copy, the next check would compare 0 with 0. Task 70 is such a case
        // for "7": it matches, while its subtask 490 does not.
        QVERIFY(copiedRows(kept) > 0);
        QCOMPARE(view.model()->rowsBuilt(), copiedRows(kept));
        ListTally tally;
        for (const SharedTask &task : kept)
            tally.add(*task, 1);
        QCOMPARE(
            child<QLabel>(view, u"openCount"_s)->text(), QString::number(tally.open) + u" open"_s);

        // The next keystroke narrows the search: its rows too come from the whole list's.
        QTest::keyClick(field, Qt::Key_0);
        QCOMPARE(resets.size(), 2);
        // Built from the whole list again, not from what "7" kept, so any error carried from one
        // keystroke to the next would show up as a difference.
        const QList<SharedTask> narrowed = walked(u"70"_s, std::nullopt);
        QCOMPARE(shownRows(view), rowsOf(narrowed));
        QCOMPARE(view.model()->rowsBuilt(), copiedRows(narrowed));

        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Backspace);
        // Two keys typed and two deleted, one reset each. The query is empty again, and the whole
        // list's rows return with none built.
        QCOMPARE(resets.size(), 4);
        QCOMPARE(view.model()->rowsBuilt(), 0);

        // A search keeping most of the list: its tasks kept whole are told by place, none shared
        // one by one, and its counts are the whole list's less what it leaves out.
        QTest::keyClicks(field, u"task"_s);
        QCOMPARE(resets.size(), 8);
        const ListNavigation::ShownTasks byPlace = navigation.shownTasks();
        // When most of the list is kept, the navigation hands over places in the whole list plus
        // the copies, and the plain task list stays empty. Code that reads shownTasks must handle
        // both forms.
        QVERIFY(byPlace.byPlace);
        QVERIFY(byPlace.tasks.isEmpty());
        const QList<SharedTask> most = walked(u"task"_s, std::nullopt);
        QVERIFY(most.size() * 2 > whole.size());
        // Copies are counted in tasks and copiedRows in rows. They agree here because each parent
        // has one subtask at most, and no subtask contains "task", so every copy has lost its only
        // one and takes a single row.
        QCOMPARE(byPlace.byPlace->copies.size(), copiedRows(most));
        QCOMPARE(shownRows(view), rowsOf(most));
        QCOMPARE(view.model()->rowsBuilt(), copiedRows(most));
        ListTally mostTally;
        for (const SharedTask &task : most)
            mostTally.add(*task, 1);
        QCOMPARE(child<QLabel>(view, u"openCount"_s)->text(),
            QString::number(mostTally.open) + u" open"_s);
        QCOMPARE(child<QLabel>(view, u"doneCount"_s)->text(),
            QString::number(mostTally.done) + u" done"_s);
        for (int key = 0; key < 4; ++key)
            QTest::keyClick(field, Qt::Key_Backspace);
        // Four letters typed and four deleted add eight resets to the earlier four.
        QCOMPARE(resets.size(), 12);
        QPushButton *chip = child<QPushButton>(view, u"tagChip"_s);
        // The tag is read from the chip, so the test does not depend on which tag comes first. The
        // navigation keeps it as the chip gives it, while the filter takes its searchable form,
        // hence the conversion below.
        const std::optional<QString> tag = chip->property("tag").toString();
        QTest::mouseClick(chip, Qt::LeftButton);
        QCOMPARE(navigation.tagFilter(), tag);
        QCOMPARE(resets.size(), 13);
        QCOMPARE(shownRows(view), rowsOf(walked(QString(), ListQueries::searchable(*tag))));
    }

    // A click on a chip filters the list and relabels the chips in place: they are not built
    // again, and the row's one style sheet gives the active chip its tint.
    void tagChipsAreRelabelledInPlace()
    {
        Screen screen({ { u"a.md"_s, u"- [ ] one #x #y\n- [ ] two #x\n- [ ] three #z\n"_s } });
        screen.showList(u"a"_s);
        TaskListView &view = *screen.view;
        QTRY_VERIFY(child<QWidget>(view, u"tagChip"_s)->isVisible());
        const QList<QPushButton *> before = view.findChildren<QPushButton *>(u"tagChip"_s);
        QCOMPARE(before.size(), 3);
        // A QPointer turns null when its object is destroyed, so these tell later whether the same
        // chips are still there. Plain pointers could not show that.
        QList<QPointer<QPushButton>> kept;
        for (QPushButton *chip : before)
            kept.append(chip);
        // Samples the chip's background near its left edge at half height, so the tint can be
        // compared without knowing its colour.
        const auto fill = [](QPushButton *chip) {
            return chip->grab().toImage().pixelColor(4, chip->height() / 2);
        };
        const QColor plain = fill(before.first());

        QTest::mouseClick(before.first(), Qt::LeftButton);
        QCOMPARE(screen.state->navigation().tagFilter(), u"x"_s);
        // Widgets given up with deleteLater stay children until this event is delivered. Without
        // it, the chip for #z could still be found and the labels would not match.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QPushButton *> after = view.findChildren<QPushButton *>(u"tagChip"_s);
        QStringList labels;
        for (QPushButton *chip : after)
            labels.append(chip->text());
        // The chips are counted over the filtered tasks: both of those have #x, one has #y, and
        // none has #z, whose chip is gone.
        QCOMPARE(labels, (QStringList { u"#x  2"_s, u"#y  1"_s }));
        QVERIFY(kept.at(0) && kept.at(1));
        QCOMPARE(after.first(), kept.at(0).data());
        QVERIFY(after.first()->property("active").toBool());
        // The chip has no style sheet of its own, so its tint must come from an ancestor's sheet,
        // which reads the "active" property. The next two checks show that the active chip is
        // tinted and its neighbour is not.
        QVERIFY(after.first()->styleSheet().isEmpty());
        QVERIFY(fill(after.first()) != plain);
        QCOMPARE(fill(after.at(1)), plain);

        QTest::mouseClick(child<QPushButton>(view, u"tagClear"_s), Qt::LeftButton);
        QCOMPARE(screen.state->navigation().tagFilter(), std::nullopt);
        QCOMPARE(fill(view.findChildren<QPushButton *>(u"tagChip"_s).first()), plain);
    }

    // Six rows that strain the layout: a title of 10000 letters, 200 tags, right-to-left scripts,
    // joined emoji, an empty title, and a plain one to measure the others against.
    void odditiesPaintWithoutOverlap()
    {
        QString tags;
        for (int i = 0; i < 200; ++i)
            tags += u" #t"_s + QString::number(i);
        const QString note = u"- [ ] "_s + QString(10000, u'w') + u"\n"_s + u"- [ ] "_s + tags
            + u"\n- [ ] שלום עולם مرحبا\n- [ ] 👩‍👩‍👧‍👦🏳️‍🌈 family\n- [ ] \n- [ ] plain\n"_s;
        Screen screen({ { u"odd.md"_s, note } });
        screen.showList(u"odd"_s);
        TaskListView &view = *screen.view;
        QCOMPARE(view.model()->rowCount(), 6);
        // Grabbing paints the view, so the delegate draws these titles as well as measuring them.
        QVERIFY(!view.grab().isNull());
        TaskRowsView *rows = view.rowsView();
        const int plainHeight = rows->visualRect(view.model()->index(5)).height();
        QCOMPARE(rows->visualRect(view.model()->index(4)).height(), plainHeight); // empty title
        QCOMPARE(rows->visualRect(view.model()->index(0)).height(), plainHeight); // long title
        for (int row = 0; row < 6; ++row) {
            const QRect rect = rows->visualRect(view.model()->index(row));
            const TaskRowDelegate::Geometry g
                = view.delegate()->geometry(rect, view.model()->row(row));
            // The parts must keep their order from left to right, status, title, star, with a gap
            // between them, however long the title is or whichever way its script runs.
            QVERIFY(g.title.right() < g.star.left());
            QVERIFY(g.status.right() < g.title.left());
            // The line's rectangle has fractions and is rounded to whole pixels, which can push
            // its right and bottom edges one pixel out. That pixel is taken off before the check.
            QVERIFY(rect.contains(g.line.toRect().adjusted(0, 0, -1, -1)));
        }
    }

    // A notes preview takes the lines it wraps to at the row's width, and follows that width.
    void notesPreviewIsMeasuredAtTheRowsWidth()
    {
        Screen screen({ { u"a.md"_s,
            u"- [ ] x\n  short\n"
            u"- [ ] y\n  Big pothos in the living room dries out fastest.\n"_s } });
        screen.showList(u"a"_s);
        TaskRowsView *rows = screen.view->rowsView();
        // The test needs a width at which the longer note fits on one line; on a narrower view the
        // equal heights below would fail for the wrong reason.
        QVERIFY(rows->viewport()->width() > 500);
        const QRect shortRow = rows->visualRect(screen.view->model()->index(0));
        const QRect longRow = rows->visualRect(screen.view->model()->index(1));
        QCOMPARE(longRow.height(), shortRow.height());
        // Narrower, it wraps: the row grows.
        screen.view->resize(420, 600);
        // The new layout may come after the resize, so this waits. The short note is the
        // yardstick: only the row whose note has to wrap grows taller.
        QTRY_VERIFY(rows->visualRect(screen.view->model()->index(1)).height()
            > rows->visualRect(screen.view->model()->index(0)).height());
    }

    void selectionHidesTheNotesAndSurvivesAPublication()
    {
        Screen screen({ { u"a.md"_s, u"- [ ] x\n  first note\n  second note\n- [ ] y\n"_s } });
        screen.showList(u"a"_s);
        TaskListView &view = *screen.view;
        TaskRowsView *rows = view.rowsView();
        const int withNotes = rows->visualRect(view.model()->index(0)).height();
        // A copy, not a reference: the publication below replaces the tasks, and the file and line
        // taken from here must outlast that.
        const TaskItem x = *view.model()->row(0).task;
        // The selection is held as a file and line, not as a task object, which is how it can be
        // found again among newly published tasks. The selected row gets lower because its notes
        // preview is no longer shown in it.
        screen.state->setSelectedTaskRef(TaskRef { x.sourceFile, x.lineIndex });
        QTRY_VERIFY(rows->visualRect(view.model()->index(0)).height() < withNotes);

        // A publication that rewrites the note keeps the selected task selected.
        TasksByFile next = screen.state->navigation().tasksByFile();
        QList<TaskItem> &tasks = next[x.sourceFile];
        // Index 1 is the second task, y; the note lines belong to x and are not tasks of their
        // own.
        tasks[1].text = u"y changed"_s;
        screen.state->session().applyIndexerUpdate(next, screen.vault);
        QCOMPARE(view.model()->row(1).task->text, u"y changed"_s);
        QVERIFY(view.delegate()->isSelected(*view.model()->row(0).task));
    }

    // A task finished in one note: each publication that follows builds rows for that note's
    // tasks only; every other row stays as shown.
    void aPublicationRebuildsOnlyTheChangedNotesRows()
    {
        Screen screen({ { u"a.md"_s, u"- [ ] a1 📅 2024-04-01\n- [ ] a2 📅 2024-05-03\n"_s },
            { u"b.md"_s, u"- [ ] b1 📅 2024-04-02\n- [ ] b2 📅 2024-05-03\n- [ ] b3\n"_s },
            { u"c.md"_s, u"- [ ] c1 📅 2024-04-03\n- [ ] c2 📅 2024-05-03\n"_s } });
        screen.state->navigation().selectList(ListNavigation::todayListId.toString());
        TaskListView &view = *screen.view;
        // Overdue tasks run by date across the notes, and b3 is missing because it has no date.
        // Each note thus has one row in each group, so a change to b.md touches rows between those
        // of others.
        QCOMPARE(shownRows(view),
            (QStringList { u"# Overdue"_s, u"a1"_s, u"b1"_s, u"c1"_s, u"# Today"_s, u"a2"_s,
                u"b2"_s, u"c2"_s }));
        QSignalSpy resets(view.model(), &QAbstractItemModel::modelReset);
        screen.state->edits().toggleCompletion(screen.taskNamed(u"b1"_s));
        screen.state->waitUntilIdleForTesting();
        QTRY_COMPARE(shownRows(view),
            (QStringList {
                u"# Overdue"_s, u"a1"_s, u"c1"_s, u"# Today"_s, u"a2"_s, u"b2"_s, u"c2"_s }));
        QCOMPARE(resets.size(), 0);
        // The changed note has one task left on Today, b2, so one row is built. The rows of a.md
        // and c.md are kept, and with no reset a view can hold on to its scroll position and
        // current row.
        QCOMPARE(view.model()->rowsBuilt(), 1);
    }

    // A vault whose lists are gathered off the main thread, its long Today shown whole: a task
    // finished in one note is shown by looking at that note's rows only, not at every row.
    void aLargeVaultsPublicationVisitsOnlyTheChangedNotesRows()
    {
        constexpr int noteCount = 2100;
        // Built by hand because Screen takes a fixed braced list of notes, and these are made in a
        // loop. The view is declared after the harness whose state it uses, so it is destroyed
        // first.
        TempVault folder;
        for (int n = 0; n < noteCount; ++n)
            folder.write(u"n%1.md"_s.arg(n), u"- [ ] late %1 📅 2024-04-01\n"_s.arg(n));
        AppHarness harness;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        Test::RecordingUrlOpener urls;
        TaskListView view(state, urls);
        view.resize(700, 600);
        view.show();
        state.navigation().selectList(ListNavigation::todayListId.toString());
        // Gathering happens on another thread, so the full list is waited for. The extra row is
        // the Overdue heading above one task for each note.
        QTRY_COMPARE(view.model()->rowCount(), noteCount + 1);
        QSignalSpy resets(view.model(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(view.model(), &QAbstractItemModel::rowsRemoved);

        // Looks for the exact text, as "late 7" also begins "late 70". Row 0 is the heading, so a
        // found task has a row above 0, and -1 means it was not found.
        const int row = [&view] {
            for (int i = 0; i < view.model()->rowCount(); ++i) {
                const TaskListRow &r = view.model()->row(i);
                if (r.kind == TaskListRow::Kind::task && r.task->text == u"late 7"_s)
                    return i;
            }
            return -1;
        }();
        QVERIFY(row > 0);
        state.edits().toggleCompletion(*view.model()->row(row).task);
        state.waitUntilIdleForTesting();
        QTRY_COMPARE(view.model()->rowCount(), noteCount);
        QCOMPARE(resets.size(), 0);
        // The task leaves as a single removal, with no reset. The limit on visited rows below
        // stays at 2 however many notes there are, so a walk over all 2100 would fail it.
        QCOMPARE(removed.size(), 1);
        QVERIFY2(view.model()->rowsVisited() <= 2,
            qPrintable(QString::number(view.model()->rowsVisited())));
    }

    void scrollPositionAndHoverSurviveAPublication()
    {
        QString many;
        for (int i = 0; i < 300; ++i)
            many += u"- [x] task "_s + QString::number(i) + u" ✅ 2024-01-01\n"_s;
        Screen screen({ { u"a.md"_s, many }, { u"b.md"_s, u"- [x] other ✅ 2024-01-01\n"_s } });
        screen.state->navigation().selectList(u"smart.completed"_s);
        TaskListView &view = *screen.view;
        TaskRowsView *rows = view.rowsView();
        const int row = screen.rowOf(u"task 100"_s);
        // The view is scrolled so that a known task sits at the top edge; the point (1, 1) then
        // names the first visible task without reference to row numbers.
        rows->scrollTo(view.model()->index(row), QAbstractItemView::PositionAtTop);
        QCOMPARE(rows->taskAt(QPoint(1, 1))->text, u"task 100"_s);
        const TaskItem hovered = screen.taskNamed(u"task 101"_s);
        // Set on the delegate directly, so no mouse has to be moved. Like the selection, hovering
        // is held as file and line, so it follows the task and not the row number.
        view.delegate()->setHovered(TaskRef { hovered.sourceFile, hovered.lineIndex });

        TasksByFile next = screen.state->navigation().tasksByFile();
        // The path is put into the form the map uses for its keys. A key in another form would not
        // find the note's tasks.
        const QUrl other = ListQueries::noteKey(QUrl::fromLocalFile(screen.folder.path(u"b.md"_s)));
        // A copy of an existing task, given its own id and line so that it is not taken for the
        // original. Its completion date is later than all the others', which puts it at the top.
        TaskItem added = next[other].first();
        added.id = u"added"_s;
        added.text = u"added"_s;
        added.lineIndex = 1;
        added.done = QDateTime(QDate(2024, 5, 1), QTime(0, 0), QTimeZone::utc());
        next[other].append(added);
        screen.state->session().applyIndexerUpdate(next, screen.vault);

        // The newest completion comes first: every other row moved down by one.
        QCOMPARE(screen.rowOf(u"added"_s), 0);
        // The content moved down by one row, so the view has to scroll by the same amount. Keeping
        // the old scroll offset would put task 99 here.
        QCOMPARE(rows->taskAt(QPoint(1, 1))->text, u"task 100"_s);
        QVERIFY(view.delegate()->isHovered(screen.taskNamed(u"task 101"_s)));
    }

    void focusRequestsReachTheirFields()
    {
        Screen screen({ { u"a.md"_s, u"- [ ] one\n"_s } });
        screen.showList(u"a"_s);
        TaskListView &view = *screen.view;
        QApplication::setActiveWindow(&view);
        // A widget has the keyboard focus only in the active window, so the focus checks below
        // need the window to be active first.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto *composer = child<QLineEdit>(view, u"composerField"_s);
        auto *search = child<QLineEdit>(view, u"searchField"_s);

        // A request is made by raising a number, not by setting a flag, so the same request can be
        // made again later without anything being reset in between.
        screen.state->setRequestSearchFocusTick(screen.state->requestSearchFocusTick() + 1);
        QTRY_VERIFY(search->hasFocus());
        screen.state->setRequestComposerFocusTick(screen.state->requestComposerFocusTick() + 1);
        QTRY_VERIFY(composer->hasFocus());

        // Another list takes the keyboard away from the search field.
        screen.state->setRequestSearchFocusTick(screen.state->requestSearchFocusTick() + 1);
        QTRY_VERIFY(search->hasFocus());
        screen.state->navigation().selectList(u"smart.inbox"_s);
        // Checked without waiting: the search field must have given up the focus by the time
        // selectList returns, or the next keys would still go to it.
        QVERIFY(!search->hasFocus());
    }

    // The fields' placeholders and typed text stay readable on the surface in light and dark,
    // also where the desktop's palette leaves the placeholder colour dark.
    void fieldTextIsReadableInLightAndDark_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // Two schemes, two fields, and either a placeholder or typed text make eight rows. An
        // empty text column means that the placeholder is what gets measured.
        for (const bool dark : { false, true }) {
            const QString scheme = dark ? u"dark "_s : u"light "_s;
            for (const QString &field : { u"composerField"_s, u"searchField"_s }) {
                QTest::newRow(qPrintable(scheme + field + u" placeholder"_s))
                    << dark << field << QString();
                QTest::newRow(qPrintable(scheme + field + u" text"_s))
                    << dark << field << u"milk"_s;
            }
        }
    }

    void fieldTextIsReadableInLightAndDark()
    {
        QFETCH(bool, dark);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QPalette palette = schemePalette(dark);
        // Set in the light scheme too, but it is the dark one it puts to the test: this grey on
        // the dark base of 41 has a ratio of only about 1.3. The view must choose its own
        // placeholder colour to pass.
        palette.setColor(QPalette::PlaceholderText, QColor(20, 20, 20));
        // The palette is in place before the screen is built, so the view takes its first colours
        // from it and the test does not depend on a later palette change.
        QApplication::setPalette(palette);
        Screen screen({ { u"a.md"_s, u"- [ ] x\n"_s } });
        screen.showList(u"a"_s);
        auto *edit = child<QLineEdit>(*screen.view, field);
        QVERIFY(edit && edit->isVisible());
        edit->setText(text);
        QVERIFY(!edit->placeholderText().isEmpty() || !text.isEmpty());
        if (edit->placeholderText().isEmpty())
            edit->setPlaceholderText(u"Search"_s);
        // Measured from painted pixels, not from palette roles, so style sheets and translucent
        // colours are included. 4.5 is the WCAG AA minimum for text of normal size.
        const double ratio = strongestTextContrast(edit);
        QVERIFY2(ratio >= 4.5, QByteArray::number(ratio).constData());
    }

    void fadedTextIsReadableInLightAndDark_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // The done count is drawn in the faintest text style.
    void fadedTextIsReadableInLightAndDark()
    {
        QFETCH(bool, dark);
        // The palette goes in before the screen here as well. The note needs its one done task:
        // without it the done count would be hidden and there would be nothing to measure.
        QApplication::setPalette(schemePalette(dark));
        Screen screen({ { u"a.md"_s, u"- [ ] x\n- [x] y\n"_s } });
        screen.showList(u"a"_s);
        auto *count = child<QLabel>(*screen.view, u"doneCount"_s);
        QVERIFY(count && count->isVisible());
        const double ratio = strongestTextContrast(count);
        QVERIFY2(ratio >= 4.5, QByteArray::number(ratio).constData());
    }

    void themeAndAppearanceRecolourTheCanvas()
    {
        Screen screen({ { u"a.md"_s, u"- [ ] x\n"_s } });
        screen.showList(u"a"_s);
        TaskListView &view = *screen.view;
        // Samples the canvas three pixels in from the top right corner, clear of the title and the
        // rows.
        const auto corner
            = [&view] { return view.grab().toImage().pixelColor(view.width() - 3, 3); };
        // Compared as 8-bit values: a colour made from fractions holds more precision than a
        // grabbed pixel, so comparing the QColor objects could fail on rounding alone.
        QCOMPARE(corner().rgb(), QColor::fromRgbF(0.972f, 0.953f, 0.929f).rgb());
        screen.state->appearance().setTheme(AppTheme::Obsidian);
        // The view repaints in the new theme without being rebuilt, and the change has taken
        // effect by the next grab.
        QCOMPARE(corner().rgb(), QColor::fromRgbF(0.965f, 0.957f, 0.973f).rgb());
    }
};

} // namespace Quorrel

// The test class has Q_OBJECT inside a .cpp, so the output of moc is included below. It has to
// come after the class, whose full definition it needs.
QRL_TEST_GUI_MAIN(Quorrel::TaskListViewTest)
#include "tasklistviewtest.moc"
