/*
 * Checks when FirstPaintWaiter runs its task, measured against the paints that a small test window
 * counts. The tests turn the event loop by hand to show that nothing runs too early, then show or
 * repaint the window and wait for the task. They also cover a null window, a window that is never
 * shown and the frames of a different window.
 */
#include <QApplication>
#include <QTest>
#include <QWidget>

#include "shell/firstpaintwaiter.h"
#include "testlib/testmain.h"

namespace Quorrel {

namespace {

// A window with a child that covers it, as the main window's views cover it: only the child
// paints. Counts the child's paints.
class CountingWindow final : public QWidget {
public:
    CountingWindow()
    {
        resize(200, 120);
        m_child.setGeometry(0, 0, 200, 120);
    }
    int paints = 0;
    void paintAgain() { m_child.repaint(); }

private:
    class Child final : public QWidget {
    public:
        explicit Child(CountingWindow *window)
            : QWidget(window)
            , m_window(window)
        {
            // The child promises to fill its whole area, so Qt need not paint the window behind
            // it.
            setAttribute(Qt::WA_OpaquePaintEvent);
        }

    protected:
        void paintEvent(QPaintEvent *) override { ++m_window->paints; }

    private:
        CountingWindow *m_window;
    };
    // Both a member and a child widget of the window. Members are destroyed before the QWidget
    // base, so the child has left its parent before the base deletes its remaining children.
    Child m_child { this };
};

} // namespace

class FirstPaintWaiterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void waitsForTheWindowsFirstFrame()
    {
        CountingWindow window;
        int runs = 0;
        // Starts at -1, so a task that never ran differs from one that ran before the first paint,
        // which would store 0.
        int paintsWhenRun = -1;
        const FirstPaintWaiter waiter(&window, [&] {
            ++runs;
            paintsWhenRun = window.paints;
        });
        // The window is not shown yet. Two turns of the event loop give a wrongly queued task the
        // chance to run and be caught.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(runs, 1);
        QVERIFY(paintsWhenRun >= 1);

        // Later frames are not first frames.
        window.paintAgain();
        QTRY_VERIFY(window.paints > paintsWhenRun);
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
        QVERIFY(waiter.hasRun());
    }

    // A window painted already runs the task after its next frame, once; the waiter then goes.
    void aShownWindowsNextFrameRunsTheTaskOnce()
    {
        CountingWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.paints > 0);
        QCoreApplication::processEvents();
        int runs = 0;
        int paintsWhenRun = -1;
        // The window has painted already, so the count must grow beyond this value: "at least one
        // paint" would prove nothing here.
        const int paintsBefore = window.paints;
        FirstPaintWaiter::runAfterNextFrame(&window, [&] {
            ++runs;
            paintsWhenRun = window.paints;
        });
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);

        window.paintAgain();
        QTRY_COMPARE(runs, 1);
        QVERIFY(paintsWhenRun > paintsBefore);
        // The test holds no handle to this waiter, so its end is checked by finding none left
        // under the application object.
        QTRY_VERIFY(qApp->findChildren<FirstPaintWaiter *>().isEmpty());
        window.paintAgain();
        QCoreApplication::processEvents();
        QCOMPARE(runs, 1);
    }

    void runsFromTheEventLoopWithNoWindowToShow()
    {
        int runs = 0;
        const FirstPaintWaiter waiter(nullptr, [&] { ++runs; });
        // Still zero right after construction: even with no window, the task must not run inside
        // the constructor.
        QCOMPARE(runs, 0);
        QTRY_COMPARE(runs, 1);
    }

    void aWindowThatNeverPaintsHoldsTheTaskBackOnlySoLong()
    {
        CountingWindow window;
        int runs = 0;
        const FirstPaintWaiter waiter(&window, [&] { ++runs; });
        // The window is never shown, so only the time limit can release the task. Five times that
        // limit leaves room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(runs, 1, FirstPaintWaiter::longestWaitMs * 5);
        QCOMPARE(window.paints, 0);
    }

    void anotherWindowsFrameDoesNotCount()
    {
        CountingWindow window;
        CountingWindow other;
        int runs = 0;
        const FirstPaintWaiter waiter(&window, [&] { ++runs; });
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QTRY_VERIFY(other.paints > 0);
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::FirstPaintWaiterTest)
#include "firstpaintwaitertest.moc"
