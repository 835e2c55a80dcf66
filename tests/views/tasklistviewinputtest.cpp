// The task list view under the mouse and the keyboard: clicks on a row's parts, Tab and the
// arrow keys over the rows, the commands on the current task, its context menu, and dragging
// rows and dropping them.
#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>

#include "app/editpipeline.h"
#include "app/listqueries.h"
#include "tasklistviewscreen.h"
#include "testlib/testmain.h"
#include "vault/obsidian/obsidianlink.h"
#include "views/style/motion.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::child;
using Quorrel::Test::projectNote;
using Quorrel::Test::Screen;
using Quorrel::Test::TempVault;

namespace Quorrel {

// The tests show a note's list, act on its rows by mouse, by key or through the view's own
// methods, and then compare the note's settled text. Completing a task stamps it 2024-05-03, so
// the expected texts rely on the screen's clock being fixed to that day.
class TaskListViewInputTest : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the capture spans all the tests of this class.
    Log::Capture m_quiet;

private Q_SLOTS:
    // Qt Test calls init() before each test function and each data row, so a palette changed by
    // one does not carry over into the next.
    void init() { QApplication::setPalette(QApplication::style()->standardPalette()); }

    void clicksOnTheStatusTheStarAndTheRow()
    {
        Screen screen({ { u"a.md"_s, u"- [ ] x\n- [ ] y 🔺\n"_s } });
        screen.showList(u"a"_s);
        TaskListView &view = *screen.view;
        // Mouse events go to the viewport, the child widget in which a scrolling view draws its
        // rows and receives clicks.
        QWidget *viewport = view.rowsView()->viewport();
        using G = TaskRowDelegate::Geometry;

        // pointOf() takes the row and the part of its geometry to hit. The row is looked up by
        // name for every click, since an edit can rebuild the list and move rows.
        QTest::mouseClick(
            viewport, Qt::LeftButton, {}, screen.pointOf(screen.rowOf(u"x"_s), &G::status));
        QCOMPARE(screen.settledText(u"a.md"_s), u"- [x] x ✅ 2024-05-03\n- [ ] y 🔺\n"_s);

        // The first click on the star removes the highest priority and the second one sets it
        // again, which brings the line back to its starting text.
        QTest::mouseClick(
            viewport, Qt::LeftButton, {}, screen.pointOf(screen.rowOf(u"y"_s), &G::star));
        QCOMPARE(screen.settledText(u"a.md"_s), u"- [x] x ✅ 2024-05-03\n- [ ] y\n"_s);
        QTest::mouseClick(
            viewport, Qt::LeftButton, {}, screen.pointOf(screen.rowOf(u"y"_s), &G::star));
        QCOMPARE(screen.settledText(u"a.md"_s), u"- [x] x ✅ 2024-05-03\n- [ ] y 🔺\n"_s);

        QTest::mouseClick(
            viewport, Qt::LeftButton, {}, screen.pointOf(screen.rowOf(u"y"_s), &G::title));
        // The expected reference goes through noteKey() so that its URL has the form the selection
        // uses; a plain file URL might differ in spelling.
        const QUrl note = ListQueries::noteKey(QUrl::fromLocalFile(screen.folder.path(u"a.md"_s)));
        QCOMPARE(screen.state->selectedTaskRef(), std::optional(TaskRef { note, 1 }));
        // Clicking the title only selects: the file must be as it was before the click.
        QCOMPARE(screen.settledText(u"a.md"_s), u"- [x] x ✅ 2024-05-03\n- [ ] y 🔺\n"_s);

        // The click took focus, so Cycle status's keys reach the task just selected.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QTRY_COMPARE(QApplication::focusWidget(), view.rowsView());
        QTest::keyClick(view.rowsView(), Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(screen.settledText(u"a.md"_s), u"- [x] x ✅ 2024-05-03\n- [/] y 🔺\n"_s);
    }

    // Tab from the composer reaches the rows through visible fields only; the rows then show
    // their first task as current, not the heading above it.
    void tabReachesTheRows()
    {
        Screen screen({ { u"a.md"_s, u"## Top\n- [ ] x\n- [ ] y\n"_s } });
        screen.showList(u"a"_s);
        TaskListView &view = *screen.view;
        QVERIFY(QTest::qWaitForWindowActive(&view));
        auto *composer = child<QLineEdit>(view, u"composerField"_s);
        composer->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), composer);
        QStringList path;
        // The limit of eight Tabs ends the loop if focus never reaches the rows. The comparison of
        // the path then fails and lists the fields that were visited.
        for (int i = 0; i < 8 && QApplication::focusWidget() != view.rowsView(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            QVERIFY(now);
            QVERIFY2(now->isVisible(), qPrintable(now->objectName()));
            path.append(now->objectName());
        }
        QCOMPARE(path, (QStringList { u"searchField"_s, u"taskRows"_s }));
        // The heading "Top" takes the first row, so the current row must be looked up by the
        // task's name and not assumed to be 0.
        QCOMPARE(view.rowsView()->currentIndex().row(), screen.rowOf(u"x"_s));
        // Getting focus makes a row current in the view but does not yet select its task in the
        // state.
        QCOMPARE(screen.state->selectedTaskRef(), std::nullopt);
    }

    void keysMoveTheSelectionOverTasksOnly_data()
    {
        // Gaining focus makes B the current row, and the keys count from there: one Down gives A,
        // a second skips "# Plan" and gives C. The expected names include the tags because they
        // are part of the task's text.
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("selected");
        // Rows: B, A, # Plan, C, E, D, D1.
        QTest::newRow("down") << QList<int> { Qt::Key_Down } << u"A"_s;
        QTest::newRow("down over the heading")
            << QList<int> { Qt::Key_Down, Qt::Key_Down } << u"C #home #work"_s;
        QTest::newRow("back up over the heading")
            << QList<int> { Qt::Key_Down, Qt::Key_Down, Qt::Key_Up } << u"A"_s;
        QTest::newRow("up at the top stays")
            << QList<int> { Qt::Key_Down, Qt::Key_Up, Qt::Key_Up } << u"B #home"_s;
        QTest::newRow("end") << QList<int> { Qt::Key_End } << u"D1"_s;
        QTest::newRow("home") << QList<int> { Qt::Key_End, Qt::Key_Home } << u"B #home"_s;
        QTest::newRow("page down") << QList<int> { Qt::Key_PageDown } << u"D1"_s;
        QTest::newRow("page up") << QList<int> { Qt::Key_End, Qt::Key_PageUp } << u"B #home"_s;
    }

    void keysMoveTheSelectionOverTasksOnly()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, selected);
        Screen screen({ { u"Project Alpha.md"_s, projectNote } });
        screen.showList(u"Project Alpha"_s);
        TaskListView &view = *screen.view;
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // The Tab reason imitates arrival by keyboard, which is what puts the current row on the
        // first task.
        view.rowsView()->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), view.rowsView());
        for (int key : keys)
            QTest::keyClick(view.rowsView(), Qt::Key(key));
        const TaskItem task = screen.taskNamed(selected);
        // The selection in the state and the current row in the view are separate values, and a
        // key press must move both together.
        QCOMPARE(screen.state->selectedTaskRef(),
            std::optional(TaskRef { task.sourceFile, task.lineIndex }));
        QCOMPARE(view.rowsView()->currentIndex().row(), screen.rowOf(selected));
    }

    // The list's commands reach the task the keyboard moved to: Space completes it, Cycle status
    // cycles it, the menu key opens its context menu.
    void keysActOnTheCurrentTask()
    {
        Screen screen({ { u"a.md"_s, u"- [ ] x\n- [ ] y\n"_s } });
        screen.showList(u"a"_s);
        TaskListView &view = *screen.view;
        TaskRowsView *rows = view.rowsView();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        rows->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), rows);
        // Focus has made x current, so Down moves to y and Space completes that one. Up then
        // returns to x before its status is cycled.
        QTest::keyClick(rows, Qt::Key_Down);
        QTest::keyClick(rows, Qt::Key_Space);
        QCOMPARE(screen.settledText(u"a.md"_s), u"- [ ] x\n- [x] y ✅ 2024-05-03\n"_s);
        QTest::keyClick(rows, Qt::Key_Up);
        QTest::keyClick(rows, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(screen.settledText(u"a.md"_s), u"- [/] x\n- [x] y ✅ 2024-05-03\n"_s);

        QSignalSpy menus(rows, &TaskRowsView::contextMenuRequested);
        const QRect current = rows->visualRect(rows->currentIndex());
        // Shift+F10 and the Menu key must behave alike, so both run through the same checks. The
        // spy is cleared at the end of each pass to keep the expected count at 1.
        for (const QKeyCombination key :
            { Qt::SHIFT | Qt::Key_F10, QKeyCombination(Qt::Key_Menu) }) {
            QTest::keyClick(rows, key.key(), key.keyboardModifiers());
            QCOMPARE(menus.size(), 1);
            QCOMPARE(menus.at(0).at(0).value<TaskItem>().text, u"x"_s);
            // The signal's second argument is a position on the screen, so the row's rectangle is
            // mapped to global coordinates before the two are compared.
            QVERIFY(QRect(rows->viewport()->mapToGlobal(current.topLeft()), current.size())
                        .contains(menus.at(0).at(1).toPoint()));
            // The menu is open without blocking the key press. It has to be closed before the next
            // pass, because an open popup takes the keyboard.
            auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(popup);
            QCOMPARE(popup->actions().at(1)->text(), u"Cycle status"_s);
            popup->close();
            menus.clear();
        }
    }

    // With the focus in the list its current row wears a ring that the unfocused list lacks.
    void theCurrentRowIsVisiblyFocused()
    {
        // Set before the screen is built, so that the view works under it from the start, and
        // cleared at the end so that it does not reach later tests.
        qputenv(Motion::environmentSwitch, "1");
        Screen screen({ { u"a.md"_s, u"- [ ] x\n- [ ] y\n"_s } });
        screen.showList(u"a"_s);
        TaskListView &view = *screen.view;
        TaskRowsView *rows = view.rowsView();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        const TaskItem y = screen.taskNamed(u"y"_s);
        // Selecting y before the first picture keeps the selection the same in both, which leaves
        // the focus as the difference between them.
        screen.state->setSelectedTaskRef(TaskRef { y.sourceFile, y.lineIndex });
        QCOMPARE(rows->currentIndex().row(), screen.rowOf(u"y"_s));
        const QRect row = rows->visualRect(rows->currentIndex());
        const QImage unfocused = rows->viewport()->grab(row).toImage();
        rows->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), rows);
        const QImage focused = rows->viewport()->grab(row).toImage();
        // QImage compares by content, so a single differing pixel is enough.
        QVERIFY2(focused != unfocused, "the focused row looks as it does unfocused");
        qunsetenv(Motion::environmentSwitch);
    }

    void contextMenuSetsAndCyclesStatus()
    {
        Screen screen({ { u"a.md"_s, u"- [ ] x\n"_s } });
        screen.showList(u"a"_s);
        TaskListView &view = *screen.view;
        // The caller owns the menu that contextMenuFor() returns.
        std::unique_ptr<QMenu> menu(view.contextMenuFor(screen.taskNamed(u"x"_s)));
        const QList<QAction *> actions = menu->actions();
        QCOMPARE(actions.size(), 4);
        QCOMPARE(actions[0]->text(), u"Status"_s);
        QStringList entries;
        for (QAction *entry : actions[0]->menu()->actions())
            entries.append(entry->text());
        QCOMPARE(entries,
            (QStringList { u"Open"_s, u"In Progress"_s, u"Done"_s, u"Cancelled"_s, u"Forwarded"_s,
                u"Scheduled"_s, u"Question"_s, u"Important"_s }));
        QCOMPARE(actions[1]->text(), u"Cycle status"_s);
        QCOMPARE(actions[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return));
        QVERIFY(actions[2]->isSeparator());
        QCOMPARE(actions[3]->text(), u"Open in Obsidian"_s);
        QVERIFY(actions[3]->isEnabled());

        actions[3]->trigger();
        QCOMPARE(screen.urls.opened().size(), 1);
        QCOMPARE(screen.urls.opened().first().scheme(), u"obsidian"_s);
        QCOMPARE(screen.state->edits().lastError(), std::nullopt);
        // A desktop with nothing to open the link says so in the toast.
        screen.urls.setAccepts(false);
        actions[3]->trigger();
        QCOMPARE(
            screen.state->edits().lastError(), std::optional(ObsidianLink::notOpenedMessage()));
        QVERIFY(ObsidianLink::notOpenedMessage().contains(u"obsidian://"_s));
        // Clears the error left by the refused link, so that the status changes below start
        // without it.
        screen.state->edits().dismissError();

        // Counting from 0 in the list above, entry 6 is "Question", which writes "?", and entry 0
        // further down is "Open".
        actions[0]->menu()->actions()[6]->trigger();
        QCOMPARE(screen.settledText(u"a.md"_s), u"- [?] x\n"_s);

        // From open, four cycles pass through in progress, done and cancelled back to open.
        menu.reset(view.contextMenuFor(screen.taskNamed(u"x"_s)));
        // The menu was built anew for this step because the earlier one was made for the task as
        // it stood before its status changed.
        menu->actions()[0]->menu()->actions()[0]->trigger();
        QCOMPARE(screen.settledText(u"a.md"_s), u"- [ ] x\n"_s);
        QStringList seen;
        for (int i = 0; i < 4; ++i) {
            // The task is looked up again on each round, since its line in the note has just been
            // rewritten.
            view.cycleStatus(screen.taskNamed(u"x"_s));
            // In "- [ ] x" the dash is at 0, the space at 1 and the bracket at 2, so position 3 is
            // the status character. Reading only that leaves out the date that completion adds at
            // the end.
            seen.append(screen.settledText(u"a.md"_s).mid(3, 1));
        }
        QCOMPARE(seen, (QStringList { u"/"_s, u"x"_s, u"-"_s, u" "_s }));
    }

    // Pressing on a row and moving past the drag distance drags that row's task, though the
    // rows are never selected.
    void draggingARowCarriesItsTask()
    {
        Screen screen({ { u"a.md"_s, u"- [ ] one\n- [ ] two\n"_s } });
        screen.showList(u"a"_s);
        TaskRowsView *rows = screen.view->rowsView();
        const QPoint from = rows->visualRect(screen.view->model()->index(1)).center();
        QTest::mousePress(rows->viewport(), Qt::LeftButton, {}, from);
        // Moves upward by the start distance plus 4, which is 14 pixels with Qt's default of 10,
        // so the threshold is clearly passed.
        const QPoint to = from + QPoint(0, -QApplication::startDragDistance() - 4);
        // The move names no button of its own but reports the left one as held down, and the view
        // needs that to treat it as a drag and not as plain hovering.
        QMouseEvent move(QEvent::MouseMove, to, rows->viewport()->mapToGlobal(to), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rows->viewport(), &move);
        // The offscreen platform ends the drag at once; its object lives until the next loop.
        const QDrag *drag = rows->findChild<QDrag *>();
        QVERIFY(drag);
        const std::optional<TaskDragPayload> carried
            = TaskDragPayload::fromMimeData(drag->mimeData());
        QVERIFY(carried.has_value());
        QCOMPARE(carried->lineIndex, 1);
        QTest::mouseRelease(rows->viewport(), Qt::LeftButton, {}, to);
        // A drag that ends without a drop must not edit the note.
        QCOMPARE(screen.settledText(u"a.md"_s), u"- [ ] one\n- [ ] two\n"_s);
    }

    void dropsReorderMoveOrRefuse()
    {
        TempVault outside({ { u"x.md"_s, u"- [ ] far\n"_s } });
        Screen screen(
            { { u"a.md"_s, u"- [ ] one\n- [ ] two\n"_s }, { u"b.md"_s, u"- [ ] three\n"_s } });
        screen.showList(u"a"_s);
        TaskListView &view = *screen.view;
        // The list shows a.md only, so tasks from other files are built by hand with the fields a
        // payload is made from.
        TaskItem three;
        three.sourceFile = QUrl::fromLocalFile(screen.folder.path(u"b.md"_s));
        three.lineIndex = 0;
        TaskItem far;
        far.sourceFile = QUrl::fromLocalFile(outside.path(u"x.md"_s));

        const TaskItem one = screen.taskNamed(u"one"_s);
        // A drop without payloads is refused, so the handler must not reach for a first one.
        QVERIFY(!view.handleDrop({}, one));
        QVERIFY(!view.handleDrop({ TaskDragPayload::forTask(one) }, one)); // its own row
        QVERIFY(!view.handleDrop({ TaskDragPayload::forTask(far) }, one)); // outside the vault
        // The three refusals must also have written nothing.
        QCOMPARE(screen.settledText(u"a.md"_s), u"- [ ] one\n- [ ] two\n"_s);

        // Dropping "two" on "one" puts it in that row's place and pushes "one" down. The copy of
        // "one" taken earlier still fits, because the refused drops left the file unchanged.
        QVERIFY(view.handleDrop({ TaskDragPayload::forTask(screen.taskNamed(u"two"_s)) }, one));
        QCOMPARE(screen.settledText(u"a.md"_s), u"- [ ] two\n- [ ] one\n"_s);

        // Another note's task goes to the end of the row's note; only the first payload counts.
        QVERIFY(view.handleDrop({ TaskDragPayload::forTask(three),
                                    TaskDragPayload::forTask(screen.taskNamed(u"two"_s)) },
            screen.taskNamed(u"one"_s)));
        // "two" was the second payload and keeps its place at the top, which shows that it was
        // ignored.
        const QString target = screen.settledText(u"a.md"_s);
        QVERIFY2(target.startsWith(u"- [ ] two\n- [ ] one\n"_s), qPrintable(target));
        // Start and end are checked separately and the text is trimmed, so a blank line around the
        // moved task is allowed.
        QVERIFY2(target.trimmed().endsWith(u"\n- [ ] three"_s), qPrintable(target));
        // The task was the only line of b.md, so moving it leaves that note empty; a copy would
        // have left the line behind.
        QCOMPARE(screen.settledText(u"b.md"_s), QString());
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::TaskListViewInputTest)
#include "tasklistviewinputtest.moc"
