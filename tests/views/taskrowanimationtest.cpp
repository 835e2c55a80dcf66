#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTimer>
#include <QVariantAnimation>

#include "app/appstate.h"
#include "app/listnavigation.h"
#include "app/tasklistmodel.h"
#include "platform/logging/log.h"
#include "testlib/appharness.h"
#include "testlib/recordingurlopener.h"
#include "testlib/testmain.h"
#include "views/style/motion.h"
#include "views/tasklist/tasklistview.h"
#include "views/tasklist/taskrowanimator.h"
#include "views/tasklist/taskrowdelegate.h"
#include "views/tasklist/taskrowsview.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::AppHarness;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

constexpr qreal frame = 1.0 / 60;

const QUrl note = QUrl::fromLocalFile(u"/vault/Note.md"_s);

// Tasks are told apart by their line, which stays with them wherever their row goes.
TaskListRow taskRow(int line, bool done = false)
{
    TaskItem task;
    task.sourceFile = note;
    task.lineIndex = line;
    task.text = u"Task "_s + QString::number(line);
    task.status = done ? TaskStatus::done : TaskStatus::open;
    return TaskListRow::taskRow(SharedTask(task), 0, false);
}

QList<TaskListRow> taskRows(const QList<int> &lines)
{
    QList<TaskListRow> rows;
    for (const int line : lines)
        rows.append(taskRow(line));
    return rows;
}

TaskRowAnimator::RowKey keyOf(int line)
{
    return TaskRowAnimator::RowKey::of(*taskRow(line).task);
}

QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i < to; ++i)
        out.append(i);
    return out;
}

// A list of rows on its own, timed by a clock that stands still: only advance() moves time.
struct Rows {
    Rows()
    {
        view.resize(500, 400);
        view.animator()->setClock([] { return qint64(0); });
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qWarning("the rows were not shown");
    }
    void show(QList<TaskListRow> rows)
    {
        model.setRows(std::move(rows));
        paint();
    }
    void paint() { view.viewport()->repaint(); }
    TaskRowAnimator &animator() { return *view.animator(); }
    // Steps frame by frame until nothing animates; the number of frames it took.
    int finish()
    {
        int frames = 0;
        while (animator().isAnimating() && frames < 600) {
            animator().advance(frame);
            paint();
            ++frames;
        }
        return frames;
    }

    TaskListModel model;
    TaskRowDelegate delegate { [] {
        return DateContext::at(
            QDateTime(QDate(2024, 5, 3), QTime(10, 0), QTimeZone::utc()), QTimeZone::utc());
    } };
    TaskRowsView view { &model, &delegate };
};

class ReducedMotion {
public:
    ReducedMotion() { qputenv(Motion::environmentSwitch, "1"); }
    ~ReducedMotion() { qunsetenv(Motion::environmentSwitch); }
    Q_DISABLE_COPY_MOVE(ReducedMotion)
};

} // namespace

class TaskRowAnimationTest : public QObject {
    Q_OBJECT

    Log::Capture m_quiet;

private Q_SLOTS:
    void init() { QApplication::setPalette(QApplication::style()->standardPalette()); }

    // Completing a task through its status button: the row fades from full opacity to the
    // closed one, ending exactly there, and the frame timer stops.
    void completingATaskFadesItToTheClosedOpacity()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] y\n- [ ] x\n"_s } });
        AppHarness harness;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        Test::RecordingUrlOpener urls;
        TaskListView view(state, urls);
        view.resize(700, 600);
        view.show();
        // Until the window is exposed a repaint paints nothing, so no row would have a look.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (const TaskList &list : state.navigation().lists())
            if (list.kind() == TaskList::file && list.displayName() == u"a"_s)
                state.navigation().selectList(list.id());
        auto *rows = view.findChild<TaskRowsView *>(u"taskRows"_s);
        QVERIFY(rows);
        TaskRowAnimator &animator = *rows->animator();
        animator.setClock([] { return qint64(0); });
        QCOMPARE(view.model()->rowCount(), 2);
        QCOMPARE(view.model()->row(1).task->text, u"x"_s);
        const TaskItem x = *view.model()->row(1).task;
        const auto ref = TaskRowAnimator::RowKey::of(x);
        rows->viewport()->repaint();
        QVERIFY(animator.lookOf(ref));
        QCOMPARE(animator.lookOf(ref)->closed, 0.0);
        QVERIFY(!animator.isTicking());

        const QRect place = rows->visualRect(view.model()->index(1));
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
            view.delegate()->geometry(place, view.model()->row(1)).status.center().toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(view.model()->row(1).task->status.isFinished(), 20000);
        rows->viewport()->repaint();
        QVERIFY(animator.isTicking());
        QVERIFY(animator.lookOf(ref));
        QCOMPARE(animator.lookOf(ref)->closed, 0.0);

        animator.advance(TaskRowAnimator::closedSeconds / 2);
        const qreal halfway = TaskRowDelegate::opacityWhenClosed(animator.lookOf(ref)->closed);
        QVERIFY2(halfway < 1 && halfway > 0.55, qPrintable(QString::number(halfway)));
        animator.advance(TaskRowAnimator::closedSeconds / 2);
        QVERIFY(TaskRowDelegate::opacityWhenClosed(animator.lookOf(ref)->closed) == 0.55);
        QVERIFY(!animator.isTicking());
    }

    void looksEaseOutOverTheirDurations_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<qreal>("seconds");
        QTest::newRow("closed") << u"closed"_s << TaskRowAnimator::closedSeconds;
        QTest::newRow("selected") << u"selected"_s << TaskRowAnimator::selectedSeconds;
        QTest::newRow("hovered") << u"hovered"_s << TaskRowAnimator::hoveredSeconds;
    }

    // Each part of a row's look eases out to its new state over its own time and back again;
    // the timer runs only while one does.
    void looksEaseOutOverTheirDurations()
    {
        QFETCH(QString, change);
        QFETCH(qreal, seconds);
        Rows rows;
        rows.show(taskRows({ 0, 1, 2 }));
        const TaskRef ref { note, 1 };
        const auto key = TaskRowAnimator::RowKey::of(*taskRow(1).task);
        const auto turn = [&](bool on) {
            if (change == u"closed"_s)
                rows.model.setRows({ taskRow(0), taskRow(1, on), taskRow(2) });
            else if (change == u"selected"_s)
                rows.delegate.setSelected(on ? std::optional(ref) : std::nullopt);
            else
                rows.delegate.setHovered(on ? std::optional(ref) : std::nullopt);
            rows.paint();
        };
        const auto part = [&] {
            const TaskRowAnimator::Look look = rows.animator().lookOf(key).value();
            return change == u"closed"_s  ? look.closed
                : change == u"selected"_s ? look.selected
                                          : look.hovered;
        };
        QVERIFY(!rows.animator().isTicking());

        turn(true);
        QVERIFY(rows.animator().isTicking());
        QCOMPARE(part(), 0.0);
        rows.animator().advance(seconds / 2);
        // Eased out: most of the way there at half time.
        QVERIFY2(part() > 0.8 && part() < 1, qPrintable(QString::number(part())));
        rows.animator().advance(seconds / 2);
        QVERIFY(part() == 1);
        QVERIFY(!rows.animator().isTicking());

        turn(false);
        rows.animator().advance(seconds / 2);
        QVERIFY2(part() < 0.2 && part() > 0, qPrintable(QString::number(part())));
        rows.animator().advance(seconds);
        QVERIFY(part() == 0);
        QVERIFY(!rows.animator().isTicking());
    }

    // A new row fades in over its place while the rows below slide down to make room, on the
    // list's spring; then all rest and the timer stops.
    void insertedRowFadesInAndTheRowsBelowSlide()
    {
        Rows rows;
        rows.show(taskRows({ 0, 1, 2, 3, 4 }));
        QVERIFY(!rows.animator().isAnimating());
        QVERIFY(!rows.animator().isTicking());
        const int rowHeight = rows.view.visualRect(rows.model.index(0)).height();

        rows.show(taskRows({ 0, 1, 99, 2, 3, 4 }));
        QVERIFY(rows.animator().isTicking());
        QHash<int, TaskRowAnimator::Placement> placements = rows.animator().placements();
        QCOMPARE(placements.value(2), (TaskRowAnimator::Placement { 0, 0 }));
        for (int row = 3; row < 6; ++row)
            QCOMPARE(placements.value(row).offset, qreal(-rowHeight));
        QVERIFY(!placements.contains(0) && !placements.contains(1));

        rows.animator().advance(0.1);
        placements = rows.animator().placements();
        QVERIFY(placements.value(2).opacity > 0.3 && placements.value(2).opacity < 1);
        QVERIFY(placements.value(3).offset > -rowHeight && placements.value(3).offset < 0);

        const int frames = rows.finish();
        QVERIFY2(frames * frame <= 0.5, qPrintable(QString::number(frames)));
        QVERIFY(rows.animator().placements().isEmpty());
        QVERIFY(!rows.animator().isTicking());
    }

    // A removed row fades out where it was while the rows below slide up into its place.
    void removedRowFadesOutAndTheRowsBelowSlideUp()
    {
        Rows rows;
        rows.show(taskRows({ 0, 1, 2, 3 }));
        const QRect second = rows.view.visualRect(rows.model.index(1));

        rows.show(taskRows({ 0, 2, 3 }));
        QCOMPARE(rows.animator().ghosts().size(), 1);
        QCOMPARE(rows.animator().ghosts().first().rect, second);
        const QHash<int, TaskRowAnimator::Placement> placements = rows.animator().placements();
        QCOMPARE(placements.value(1).offset, qreal(second.height()));
        QCOMPARE(placements.value(2).offset, qreal(second.height()));

        rows.animator().advance(0.1);
        const qreal fading = rows.animator().ghosts().first().opacity;
        QVERIFY2(fading > 0 && fading < 0.7, qPrintable(QString::number(fading)));
        rows.finish();
        QVERIFY(rows.animator().ghosts().isEmpty());
        QVERIFY(rows.animator().placements().isEmpty());
    }

    // Whichever row goes, and wherever the view last looked a row up, its picture fades where
    // the row was drawn and the rows below start their slide from their old places: the first
    // row too, short or tall, and the first row in view of a list scrolled down.
    void removedRowFadesWhereItWasDrawn_data()
    {
        QTest::addColumn<int>("removed");
        QTest::addColumn<bool>("firstHasNotes");
        QTest::addColumn<int>("scrolledTo");

        QTest::newRow("the first row") << 0 << false << 0;
        QTest::newRow("a tall first row") << 0 << true << 0;
        QTest::newRow("the second row") << 1 << true << 0;
        QTest::newRow("the first row in view, scrolled down") << 5 << false << 5;
    }

    void removedRowFadesWhereItWasDrawn()
    {
        QFETCH(int, removed);
        QFETCH(bool, firstHasNotes);
        QFETCH(int, scrolledTo);

        Rows rows;
        QList<TaskListRow> shown = taskRows(range(0, 60));
        if (firstHasNotes) {
            TaskItem withNotes = *shown[0].task;
            withNotes.descriptionLines = { u"a note under the task"_s };
            shown[0] = TaskListRow::taskRow(SharedTask(withNotes), 0, false);
        }
        rows.show(shown);
        rows.view.verticalScrollBar()->setValue(scrolledTo);
        rows.paint();
        // A row far down looked up last, as a change there makes the view do.
        rows.view.visualRect(rows.model.index(59));
        const QRect was = rows.view.visualRect(rows.model.index(removed));
        const int below = rows.view.visualRect(rows.model.index(removed + 1)).top();
        QVERIFY(was.isValid());

        shown.removeAt(removed);
        rows.show(shown);
        QCOMPARE(rows.animator().ghosts().size(), 1);
        QCOMPARE(rows.animator().ghosts().first().rect, was);
        QCOMPARE(rows.animator().placements().value(removed).offset,
            qreal(below - rows.view.visualRect(rows.model.index(removed)).top()));
        rows.finish();
        QVERIFY(rows.animator().ghosts().isEmpty());
    }

    // Selecting a row hides its notes preview; the rows below slide up rather than jump.
    void rowsBelowAResizedRowSlide()
    {
        Rows rows;
        QList<TaskListRow> shown = taskRows({ 0, 1, 2 });
        TaskItem withNotes = *shown[1].task;
        withNotes.descriptionLines = { u"a note under the task"_s };
        shown[1] = TaskListRow::taskRow(SharedTask(withNotes), 0, false);
        rows.show(shown);
        const int tallTop = rows.view.visualRect(rows.model.index(2)).top();

        rows.delegate.setSelected(TaskRef { note, 1 });
        rows.view.remeasure();
        rows.paint();
        const int shortTop = rows.view.visualRect(rows.model.index(2)).top();
        QVERIFY(shortTop < tallTop);
        QCOMPARE(rows.animator().placements().value(2).offset, qreal(tallTop - shortTop));
        QVERIFY(!rows.animator().placements().contains(1));
        rows.finish();
        QVERIFY(rows.animator().placements().isEmpty());
    }

    // A row the model moves slides from where it was drawn to its new place, and the rows it
    // passes slide the other way; a move in mid-slide carries on from where the row is drawn.
    void movedRowsSlideFromWhereTheyWere()
    {
        Rows rows;
        rows.show(taskRows({ 0, 1, 2, 3 }));
        const int h = rows.view.visualRect(rows.model.index(0)).height();
        QSignalSpy moves(&rows.model, &QAbstractItemModel::rowsMoved);

        rows.show(taskRows({ 1, 2, 3, 0 }));
        QVERIFY(!moves.isEmpty());
        QHash<int, TaskRowAnimator::Placement> placements = rows.animator().placements();
        QCOMPARE(placements.value(3), (TaskRowAnimator::Placement { qreal(-3 * h), 1 }));
        for (int row = 0; row < 3; ++row)
            QCOMPARE(placements.value(row).offset, qreal(h));

        rows.animator().advance(0.05);
        const qreal drawnAt = 3 * h + rows.animator().placements().value(3).offset;
        rows.show(taskRows({ 1, 2, 0, 3 }));
        placements = rows.animator().placements();
        QVERIFY(std::abs(2 * h + placements.value(2).offset - drawnAt) <= 1);
        rows.finish();
        QVERIFY(rows.animator().placements().isEmpty());
    }

    // Removing a thousand rows at once leaves a fading picture of only the removed rows that
    // were in view, moved by the one animator and its one timer, and no widget per row.
    void removingAThousandRowsFadesOnlyThoseInView()
    {
        Rows rows;
        rows.show(taskRows(range(0, 1200)));
        const int widgets = int(rows.view.findChildren<QWidget *>().size());
        const int rowHeight = rows.view.visualRect(rows.model.index(0)).height();

        rows.show(taskRows(QList<int> { 0, 1 } + range(1002, 1200)));
        const int inView = rows.view.viewport()->height() / rowHeight + 1;
        const QList<TaskRowAnimator::Ghost> ghosts = rows.animator().ghosts();
        QVERIFY2(ghosts.size() >= inView - 3 && ghosts.size() <= inView,
            qPrintable(QString::number(ghosts.size())));
        QCOMPARE(ghosts.first().rect, rows.view.visualRect(rows.model.index(2)));
        QCOMPARE(rows.view.findChildren<QTimer *>().size(), 1);
        QVERIFY(rows.view.findChildren<QVariantAnimation *>().isEmpty());
        QCOMPARE(int(rows.view.findChildren<QWidget *>().size()), widgets);

        rows.finish();
        QVERIFY(rows.animator().ghosts().isEmpty());
        QVERIFY(!rows.animator().isTicking());
    }

    // A list replaced as a whole (switching to Completed with tens of thousands of finished
    // tasks) appears as it is.
    void replacedListAnimatesNothing()
    {
        Rows rows;
        QList<TaskItem> open;
        for (const TaskListRow &row : taskRows({ 0, 1, 2 }))
            open.append(*row.task);
        rows.model.setList(TaskList(TaskList::inbox), sharedTasks(open), {}, {});
        rows.paint();
        QList<TaskItem> done;
        done.reserve(35000);
        for (int line = 0; line < 35000; ++line)
            done.append(*taskRow(line, true).task);
        QSignalSpy resets(&rows.model, &QAbstractItemModel::modelReset);
        rows.model.setList(TaskList(TaskList::completed), sharedTasks(done), {}, {});
        rows.paint();
        QCOMPARE(resets.size(), 1);
        QCOMPARE(rows.model.rowCount(), 35000);
        QVERIFY(!rows.animator().isAnimating());
        QVERIFY(rows.animator().placements().isEmpty());
        QVERIFY(rows.animator().ghosts().isEmpty());
        QVERIFY(!rows.animator().isTicking());
    }

    // With reduced motion rows jump to their new places and looks, and no timer runs.
    void reducedMotionJumps()
    {
        ReducedMotion still;
        Rows rows;
        rows.show(taskRows(range(0, 10)));
        rows.show(taskRows(QList<int> { 0, 99 } + range(4, 10)));
        rows.model.setRows(taskRows(QList<int> { 99, 0 } + range(4, 10)));
        rows.delegate.setSelected(TaskRef { note, 4 });
        rows.delegate.setHovered(TaskRef { note, 5 });
        QList<TaskListRow> closed = taskRows(QList<int> { 99, 0 } + range(4, 10));
        closed[2] = taskRow(4, true);
        rows.show(closed);
        QVERIFY(!rows.animator().isAnimating());
        QVERIFY(!rows.animator().isTicking());
        QVERIFY(rows.animator().ghosts().isEmpty());
        QCOMPARE(
            rows.animator().lookOf(keyOf(4)), std::optional(TaskRowAnimator::Look { 1, 1, 0 }));
        QCOMPARE(
            rows.animator().lookOf(keyOf(5)), std::optional(TaskRowAnimator::Look { 0, 0, 1 }));
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::TaskRowAnimationTest)
#include "taskrowanimationtest.moc"
