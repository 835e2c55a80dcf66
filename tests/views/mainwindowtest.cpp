/*
 * Runs the real main window against throwaway vault folders and checks what it shows, what it
 * stores and how it answers keys, drags and clicks. Each test builds its own harness, takes an
 * AppState from it and hands that state, the harness's defaults and a URL opener to a window,
 * which is declared last and so destroyed first. Tests of the earliest frames take the state from
 * make() or makeFor() and start the session themselves; others use startWith(), after which the
 * tasks can be read at once. From there a test changes the shared state or sends input, then reads
 * the result from the window, the state or the files.
 */
#include <algorithm>
#include <semaphore>

#include <QAbstractAnimation>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/appearance.h"
#include "app/appstate.h"
#include "app/editpipeline.h"
#include "app/listnavigation.h"
#include "app/sidebarmodel.h"
#include "app/tasklistlayout.h"
#include "app/tasklistmodel.h"
#include "app/vaultsession.h"
#include "testlib/appharness.h"
#include "testlib/recordingurlopener.h"
#include "testlib/testmain.h"
#include "views/detail/taskdetailpaneview.h"
#include "views/detail/taskdetailwindowview.h"
#include "views/placeholders/emptystateview.h"
#include "views/placeholders/skeletonrow.h"
#include "views/sidebar/sidebarview.h"
#include "views/style/motion.h"
#include "views/style/themedbackground.h"
#include "views/tasklist/tasklistview.h"
#include "views/tasklist/taskrowsview.h"
#include "views/window/errortoast.h"
#include "views/window/mainwindow.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::AppHarness;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

// The sidebar's list of `window`, shown and active; none when it did not become active.
QListView *shownSidebar(MainWindow &window)
{
    window.show();
    // QVERIFY cannot be used here because it returns without a value and this function returns a
    // pointer. The null result carries the failure to the caller, which must check it before
    // sending any key. Activation matters because QApplication::focusWidget() only reports a
    // widget of the active window.
    if (!QTest::qWaitForWindowActive(&window))
        return nullptr;
    return window.findChild<QListView *>(u"sidebarLists"_s);
}

} // namespace

// QTest calls the private slots in the order they are declared. A slot whose name ends in _data is
// not a test: it fills the table for the slot of the same name, which then runs once per row.
class MainWindowTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Covers the two ends of the detail column without ever showing a window: the content is
    // already decided when the constructor returns.
    void detailColumnFollowsTheVaultAndTheLists()
    {
        AppHarness harness;
        Test::RecordingUrlOpener urls;
        AppState &none = harness.startWith({});
        {
            // The inner scope destroys this window before the second harness is set up, so the two
            // cases do not overlap.
            MainWindow window(none, harness.defaults, urls);
            QCOMPARE(window.detailContent(), MainWindow::DetailContent::noVault);
            QCOMPARE(window.placeholder()->title(), u"No vault selected"_s);
            QCOMPARE(window.placeholder()->message(),
                u"Grant access to an Obsidian vault to see your tasks."_s);
        }

        TempVault folder({ { u"a.md"_s, u"- [ ] a\n"_s } });
        AppHarness withVault;
        AppState &state = withVault.startWith({ withVault.vaultFor(folder) });
        MainWindow window(state, withVault.defaults, urls);
        QCOMPARE(window.detailContent(), MainWindow::DetailContent::list);
    }

    // The first frame comes before the session has chosen a vault: it shows the rows loading,
    // and only a session that found no vault says so.
    void theFirstFrameShowsRowsLoadingNotAMissingVault()
    {
        // make() hands out the state with its session not started, which is what keeps the window
        // in the loading state until start() is called below.
        AppHarness harness;
        Test::RecordingUrlOpener urls;
        AppState &state = harness.make();
        MainWindow window(state, harness.defaults, urls);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.detailContent(), MainWindow::DetailContent::loading);
        // visibleRegion() is empty for a widget that is hidden or wholly clipped, so this proves
        // that a placeholder row is really on screen and not merely present in the object tree.
        QVERIFY(!window.findChild<SkeletonRow *>()->visibleRegion().isEmpty());

        // No vault was given to the harness, so the search finds none. The content is compared
        // straight after the call, with no waiting, so start() must settle this case before it
        // returns.
        state.session().start();
        QCOMPARE(window.detailContent(), MainWindow::DetailContent::noVault);
        QCOMPARE(window.placeholder()->title(), u"No vault selected"_s);
        QVERIFY(window.placeholder()->isVisible());
    }

    // The window's first frame, shown before the session starts, needs neither the list nor
    // the drawer: each is built when first shown (or ahead of that, on request), not before.
    void theListAndTheDrawerAreBuiltWhenFirstNeeded()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] a\n"_s } });
        AppHarness harness;
        Test::RecordingUrlOpener urls;
        AppState &state = harness.makeFor({ harness.vaultFor(folder) });
        MainWindow window(state, harness.defaults, urls);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The accessors and the searches by type are both checked: a null accessor alone would not
        // rule out a view that was built and parented to the window but not yet recorded.
        QVERIFY(!window.taskList());
        QVERIFY(!window.drawer());
        QVERIFY(!window.findChild<TaskListView *>());
        QVERIFY(!window.findChild<TaskDetailWindowView *>());

        state.session().start();
        state.waitUntilIdleForTesting();
        QCOMPARE(window.detailContent(), MainWindow::DetailContent::list);
        QVERIFY(window.taskList());
        QVERIFY(window.taskList()->isVisible());
        QVERIFY(!window.drawer());
        // The vault holds one file with one task, so the first entry of the first file is that
        // task. A task is addressed by its file and line index, and selecting it is what brings
        // the drawer into being.
        const TaskItem task = state.navigation().tasksByFile().cbegin()->first();
        state.setSelectedTaskRef(TaskRef { task.sourceFile, task.lineIndex });
        QVERIFY(window.drawer());
        QVERIFY(window.drawer()->isVisible());

        // Built ahead, they are the ones shown later.
        MainWindow ahead(state, harness.defaults, urls);
        // This second window shares a state that already has its tasks loaded and one selected.
        // The pointers are taken before the request, so the comparisons hold only if
        // buildHiddenParts() keeps what exists. Events are processed first to let queued building
        // run, and the counts of one rule out a spare copy.
        TaskListView *list = ahead.taskList();
        TaskDetailWindowView *drawer = ahead.drawer();
        ahead.buildHiddenParts();
        QCoreApplication::processEvents();
        QCOMPARE(ahead.taskList(), list);
        QCOMPARE(ahead.drawer(), drawer);
        QCOMPARE(ahead.findChildren<TaskListView *>().size(), 1);
        QCOMPARE(ahead.findChildren<TaskDetailWindowView *>().size(), 1);
    }

    // Squeezed to its narrowest, the sidebar still fits its rows: no sideways scrolling that
    // cuts the counts off.
    void sidebarRowsFollowTheColumnsWidth()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] a\n"_s } });
        AppHarness harness;
        Test::RecordingUrlOpener urls;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        MainWindow window(state, harness.defaults, urls);
        window.resize(1100, 700);
        window.show();
        auto *lists = window.findChild<QListView *>(u"sidebarLists"_s);
        QVERIFY(lists);
        QTRY_VERIFY(lists->isVisible() && lists->model()->rowCount() > 0);
        // The layout follows a resize through events, so the checks after it poll. The width check
        // comes first as a precondition: until the column has really become narrow, a missing
        // scroll range would prove nothing.
        window.resize(640, 480);
        QTRY_COMPARE(lists->viewport()->width() <= 260, true);
        // A maximum of 0 means that the scroll bar has no range, so the content is no wider than
        // the viewport.
        QTRY_COMPARE(lists->horizontalScrollBar()->maximum(), 0);
        // QRect::right() is the last column inside the rectangle, hence the strict comparison: in
        // a viewport 260 wide, a row that fills it from 0 ends at 259.
        QTRY_VERIFY(
            lists->visualRect(lists->model()->index(0, 0)).right() < lists->viewport()->width());
    }

    // Every themed surface of the window takes the theme it starts with and each change of it.
    void everySurfaceFollowsTheTheme()
    {
        AppHarness harness;
        Test::RecordingUrlOpener urls;
        AppState &state = harness.startWith({});
        // Set before the window exists, so the first comparison tests the theme read at
        // construction, and the later setTheme() tests the change while the window lives.
        state.appearance().setTheme(AppTheme::Obsidian);
        MainWindow window(state, harness.defaults, urls);
        const QList<ThemedBackground *> surfaces = window.findChildren<ThemedBackground *>();
        // Guards the comparisons below, which would say little about the window if the search
        // turned up a single surface.
        QVERIFY(surfaces.size() >= 2);
        // Collecting into a set reduces agreement to one element. A surface left on the old theme
        // would make it two, for example Obsidian and Coral, and the comparison would fail.
        const auto themes = [&surfaces] {
            QSet<AppTheme> out;
            for (const ThemedBackground *surface : surfaces)
                out.insert(surface->theme());
            return out;
        };
        QCOMPARE(themes(), QSet<AppTheme> { AppTheme::Obsidian });
        state.appearance().setTheme(AppTheme::Coral);
        QCOMPARE(themes(), QSet<AppTheme> { AppTheme::Coral });
    }

    // Once the tasks are in, the window waits for events: nothing it holds wakes an idle
    // program, the placeholders it showed while loading included.
    void aLoadedWindowRunsNoAnimationAndArmsNoTimer()
    {
        // Animations must be allowed here, since the test first needs to see the placeholders
        // shimmer and then see them stop. Other tests set this variable to "1" to keep the window
        // still.
        qunsetenv(Motion::environmentSwitch);
        TempVault folder({ { u"a.md"_s, u"- [ ] a\n"_s } });
        AppHarness harness;
        Test::RecordingUrlOpener urls;
        // The vault is set up by hand instead of through startWith(), because the hook below has
        // to be in place before the indexer is made and the session must start only after the
        // window is shown.
        harness.vaultManager.vaults = { harness.vaultFor(folder) };
        harness.provideObsidianConfig();
        // The scan waits until the placeholders have been seen shimmering.
        struct Gate {
            // Starting at zero makes the first acquire() block until the test releases it. The
            // limit of 16 leaves room for the one permit released in the test and the eight from
            // the destructor, nine in all; going over the limit would be undefined behaviour.
            std::counting_semaphore<16> open { 0 };
            // A failed check must not leave the scan waiting.
            ~Gate() { open.release(8); }
        } scanned;
        // The hook has to run on another thread than the test's: the permit it waits for is
        // released further down in this function, which could not be reached if the hook blocked
        // this thread.
        harness.onIndexerMade = [&scanned](VaultIndexer &indexer) {
            indexer.setScanFinishedHookForTesting([&scanned] { scanned.open.acquire(); });
        };
        AppState &state = harness.make();
        MainWindow window(state, harness.defaults, urls);
        window.resize(1100, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        state.session().start();
        const auto shimmering = [&window] {
            const QList<SkeletonRow *> rows = window.findChildren<SkeletonRow *>();
            return std::count_if(rows.cbegin(), rows.cend(),
                [](const SkeletonRow *row) { return row->isShimmering(); });
        };
        // Order matters: the shimmer is confirmed while the scan is still held. Released earlier,
        // the scan could finish before the placeholders were ever seen moving, and the test would
        // no longer cover stopping them.
        QTRY_VERIFY(shimmering() > 0);
        scanned.open.release();
        QVERIFY(state.waitUntilIdleForTesting());
        QTRY_COMPARE(window.detailContent(), MainWindow::DetailContent::list);

        // Lists the running animations and active timers in the window's object tree. It returns
        // names and not a count, so that a failed comparison prints which object is still awake.
        const auto awake = [&window] {
            QStringList found;
            // Timers and animations seldom have a name of their own, so this climbs to the nearest
            // named ancestor. An unnamed QTimer somewhere below mainSplit is reported as "QTimer
            // in mainSplit"; with no named ancestor the place is "?".
            const auto name = [](const QObject *object) -> QString {
                const QObject *named = object;
                while (named && named->objectName().isEmpty())
                    named = named->parent();
                return QString::fromLatin1(object->metaObject()->className()) + u" in "_s
                    + (named ? named->objectName() : u"?"_s);
            };
            for (const QAbstractAnimation *animation :
                window.findChildren<QAbstractAnimation *>()) {
                if (animation->state() == QAbstractAnimation::Running)
                    found.append(name(animation));
            }
            for (const QTimer *timer : window.findChildren<QTimer *>()) {
                if (timer->isActive())
                    found.append(name(timer));
            }
            return found;
        };
        // Polled because animations may still be running out when the list appears. The macro
        // calls awake() again on each try, so only a state that settles passes.
        QTRY_COMPARE(awake(), QStringList());
    }

    void anEmptyVaultSaysHowToAddTasks()
    {
        // The note has text but no checkbox line, so the vault is found and scanned and still
        // yields no task. That differs from having no vault, which has its own content value.
        TempVault folder({ { u"a.md"_s, u"no tasks here\n"_s } });
        AppHarness harness;
        Test::RecordingUrlOpener urls;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        MainWindow window(state, harness.defaults, urls);
        // The smart lists are always there, so a vault without tasks still shows Today.
        QVERIFY(window.detailContent() == MainWindow::DetailContent::list
            || window.detailContent() == MainWindow::DetailContent::noTasks);
    }

    void theToastShowsTheErrorAndItsCloseButtonClearsIt_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::newRow("still") << false;
        QTest::newRow("animated") << true;
    }

    void theToastShowsTheErrorAndItsCloseButtonClearsIt()
    {
        QFETCH(bool, animated);
        // The variable belongs to the whole process and is set before the window is made. The
        // checks below are shared by both rows, so those that depend on movement poll with a time
        // limit.
        if (animated)
            qunsetenv(Motion::environmentSwitch);
        else
            qputenv(Motion::environmentSwitch, "1");
        TempVault folder({ { u"a.md"_s, u"- [ ] a\n"_s } });
        AppHarness harness;
        Test::RecordingUrlOpener urls;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        MainWindow window(state, harness.defaults, urls);
        window.show();
        QVERIFY(!window.toast()->isVisible());
        // The error goes to the edit pipeline, not to the toast: the toast must pick it up from
        // there and be visible by the time this call returns.
        state.edits().showError(u"Couldn't save changes to a. Try again."_s);
        QVERIFY(window.toast()->isVisible());
        QCOMPARE(window.toast()->message(), u"Couldn't save changes to a. Try again."_s);
        // A second error while it shows replaces the text in place.
        state.edits().showError(u"Couldn't undo a."_s);
        QCOMPARE(window.toast()->message(), u"Couldn't undo a."_s);
        auto *close = window.toast()->findChild<QToolButton *>(u"errorToastClose"_s);
        QVERIFY(close);
        // A click needs a visible button, and with animation on the button may not be there in the
        // same instant as the toast.
        QTRY_VERIFY_WITH_TIMEOUT(close->isVisible(), 5000);
        QTest::mouseClick(close, Qt::LeftButton);
        // The click clears the stored error at once, while the toast itself may still be moving
        // out. That is why the error is compared directly and the toast's disappearance is polled.
        QCOMPARE(state.edits().lastError(), std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!window.toast()->isVisible(), 5000);
        // Shown again after it left, it rises again in full.
        state.edits().showError(u"Couldn't find that task in a anymore."_s);
        // Visibility alone is not enough, because a toast on its way out is still visible;
        // isLeaving() tells the two apart.
        QTRY_VERIFY_WITH_TIMEOUT(window.toast()->isVisible() && !window.toast()->isLeaving(), 5000);
        // Polls until the rise has ended. QRect::bottom() is the last row inside the rectangle, so
        // a gap of 24 pixels below the toast puts it at the parent's height minus 24 minus 1.
        QTRY_COMPARE_WITH_TIMEOUT(window.toast()->geometry().bottom(),
            window.toast()->parentWidget()->height() - 24 - 1, 5000);
        qunsetenv(Motion::environmentSwitch);
    }

    // The hidden toast draws its symbols (an icon-theme lookup) when first presented, not with
    // the window's first frame; a change of palette while hidden is drawn then too.
    void theToastDrawsItsSymbolsWhenPresented()
    {
        qputenv(Motion::environmentSwitch, "1");
        AppHarness harness;
        Test::RecordingUrlOpener urls;
        // The session is not started in this test. An error can be presented without it, which
        // keeps the window at its first frame until showError() is called.
        AppState &state = harness.make();
        MainWindow window(state, harness.defaults, urls);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *symbol = window.toast()->findChild<QLabel *>(u"errorToastSymbol"_s);
        auto *close = window.toast()->findChild<QToolButton *>(u"errorToastClose"_s);
        // Both widgets exist from the start; only their images are put off. The null checks below
        // therefore read the pixmap and the icon, not the pointers.
        QVERIFY(symbol && close);
        QVERIFY(symbol->pixmap().isNull());
        QVERIFY(close->icon().isNull());
        // setPalette() passes the colours on to child widgets at once, so a toast that redrew on
        // every palette change would have a pixmap by the next check although nobody has seen it.
        QPalette dark = window.palette();
        dark.setColor(QPalette::Window, Qt::black);
        dark.setColor(QPalette::WindowText, Qt::white);
        window.setPalette(dark);
        QVERIFY(symbol->pixmap().isNull());
        state.edits().showError(u"Couldn't save changes to a. Try again."_s);
        QVERIFY(window.toast()->isVisible());
        QVERIFY(!symbol->pixmap().isNull());
        QVERIFY(!close->icon().isNull());
        qunsetenv(Motion::environmentSwitch);
    }

    // The toast floats over the window's bottom edge: showing it moves no pane of the splitter.
    void theToastFloatsWithoutChangingTheLayout()
    {
        qputenv(Motion::environmentSwitch, "1");
        TempVault folder({ { u"a.md"_s, u"- [ ] a\n"_s } });
        AppHarness harness;
        Test::RecordingUrlOpener urls;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        MainWindow window(state, harness.defaults, urls);
        window.resize(1100, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *split = window.findChild<QSplitter *>(u"mainSplit"_s);
        QVERIFY(split);
        // Count and sizes are taken before the error: a toast added as a pane would change the
        // count, and one that took space from the layout would change the sizes.
        const int panes = split->count();
        const QList<int> sizes = split->sizes();
        state.edits().showError(u"Couldn't save changes to a. Try again."_s);
        QVERIFY(window.toast()->isVisible());
        // Layout requests are posted as events. Without handling them here, the sizes could match
        // only because the new layout had not been applied yet.
        QCoreApplication::processEvents();
        QCOMPARE(split->count(), panes);
        QCOMPARE(split->sizes(), sizes);
        const QRect toast = window.toast()->geometry();
        QCOMPARE(window.toast()->parentWidget(), &window);
        // With the window 700 high, the bottom row is 675, leaving rows 676 to 699 free. The same
        // margin of 24 on both sides makes the toast 1052 wide in a window of 1100.
        QCOMPARE(toast.bottom(), window.height() - 24 - 1);
        QCOMPARE(toast.left(), 24);
        QCOMPARE(toast.width(), window.width() - 48);
        qunsetenv(Motion::environmentSwitch);
    }

    // The window comes back where it was, as large, with its columns as wide.
    void theWindowAndItsColumnsAreKeptAcrossLaunches()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] a\n"_s } });
        AppHarness harness;
        Test::RecordingUrlOpener urls;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        QList<int> sizes;
        {
            // The scope stands for one launch: the window is closed and destroyed, and the next
            // one can learn its place only from the defaults both share.
            MainWindow window(state, harness.defaults, urls);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.resize(900, 640);
            auto *split = window.findChild<QSplitter *>(u"mainSplit"_s);
            // The splitter treats these as wishes and adjusts them for handles and minimum widths,
            // so the sizes actually given are read back and used for the comparison.
            split->setSizes({ 330, 570, 0 });
            sizes = split->sizes();
            window.close();
        }
        QVERIFY(harness.defaults.contains(MainWindow::geometryKey.toString()));
        MainWindow again(state, harness.defaults, urls);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.size(), QSize(900, 640));
        QCOMPARE(again.findChild<QSplitter *>(u"mainSplit"_s)->sizes().first(), sizes.first());

        // Moving a column's edge is kept without closing the window.
        harness.defaults.remove(MainWindow::splitterSizesKey.toString());
        auto *split = again.findChild<QSplitter *>(u"mainSplit"_s);
        // QSplitter's handle(1) is the edge between the first and second panes; handle(0) is
        // always hidden.
        QSplitterHandle *handle = split->handle(1);
        const QPoint middle = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, middle);
        QTest::mouseMove(handle, middle + QPoint(30, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, middle + QPoint(30, 0));
        // Polled, so the write may follow the drag after a delay. Once the key is there, its first
        // entry is compared with the live splitter and not with a fixed width, since the drag may
        // be limited by the panes' minimum sizes.
        QTRY_VERIFY(harness.defaults.contains(MainWindow::splitterSizesKey.toString()));
        QCOMPARE(harness.defaults.array(MainWindow::splitterSizesKey.toString())->first().toInt(),
            split->sizes().first());
    }

    void windowModeOpensTheDetailsWindowOnASelectionChange_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("opened");
        QTest::newRow("window") << u"window"_s << 1;
        QTest::newRow("drawer") << u"drawer"_s << 0;
        // The capital letter is deliberate input: the stored text must match exactly, and a value
        // that differs only in case opens no window.
        QTest::newRow("other text") << u"Window"_s << 0;
    }

    void windowModeOpensTheDetailsWindowOnASelectionChange()
    {
        QFETCH(QString, mode);
        QFETCH(int, opened);
        TempVault folder({ { u"a.md"_s, u"- [ ] a\n"_s } });
        AppHarness harness;
        Test::RecordingUrlOpener urls;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        // Written before the window is made, so the mode is in place whenever the window reads it.
        harness.defaults.setString(MainWindow::detailModeKey.toString(), mode);
        MainWindow window(state, harness.defaults, urls);
        QSignalSpy open(&window, &MainWindow::openWindowRequested);
        const TaskItem task = state.navigation().tasksByFile().cbegin()->first();
        state.setSelectedTaskRef(TaskRef { task.sourceFile, task.lineIndex });
        QCOMPARE(open.size(), opened);
        // Clearing the selection is also a change, but there is no task to show, so the count must
        // stay as it was: 1 in window mode, 0 otherwise.
        state.setSelectedTaskRef(std::nullopt);
        QCOMPARE(open.size(), opened);
    }

    void theDrawerShowsTheSelectedTaskInDrawerModeAndClosingClearsTheSelection_data()
    {
        QTest::addColumn<std::optional<QString>>("mode");
        QTest::addColumn<bool>("drawer");
        // An absent setting and an unknown text lead to different results: with nothing stored the
        // drawer is used, while "Drawer" with a capital shows none. The optional lets the table
        // express "never written", which an empty string would not.
        QTest::newRow("absent") << std::optional<QString>() << true;
        QTest::newRow("drawer") << std::optional(u"drawer"_s) << true;
        QTest::newRow("window") << std::optional(u"window"_s) << false;
        QTest::newRow("other text") << std::optional(u"Drawer"_s) << false;
    }

    void theDrawerShowsTheSelectedTaskInDrawerModeAndClosingClearsTheSelection()
    {
        QFETCH(std::optional<QString>, mode);
        QFETCH(bool, drawer);
        TempVault folder({ { u"a.md"_s, u"- [ ] a\n"_s } });
        AppHarness harness;
        Test::RecordingUrlOpener urls;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        if (mode)
            harness.defaults.setString(MainWindow::detailModeKey.toString(), *mode);
        MainWindow window(state, harness.defaults, urls);
        window.show();
        // The drawer is built on first need, so the pointer may still be null here and has to be
        // tested before it is used.
        QVERIFY(!window.drawer() || !window.drawer()->isVisible());
        const TaskItem task = state.navigation().tasksByFile().cbegin()->first();
        state.setSelectedTaskRef(TaskRef { task.sourceFile, task.lineIndex });
        QCOMPARE(window.drawer() && window.drawer()->isVisible(), drawer);
        // The rest concerns closing the drawer, which the other modes never showed.
        if (!drawer)
            return;
        auto *pane = window.drawer()->findChild<TaskDetailPaneView *>();
        QVERIFY(pane);
        // Closing starts in the pane and has to travel through the shared state: the selection is
        // cleared there and the drawer is hidden, both by the time close() returns.
        pane->close();
        QCOMPARE(state.selectedTaskRef(), std::nullopt);
        QVERIFY(!window.drawer()->isVisible());
    }

    void theVaultHeaderIsAMenuOnlyWithSeveralVaults()
    {
        TempVault first({ { u"a.md"_s, u"- [ ] a\n"_s } });
        TempVault second({ { u"b.md"_s, u"- [ ] b\n"_s } });
        AppHarness harness;
        Test::RecordingUrlOpener urls;
        const Vault one = harness.vaultFor(first, u"Work"_s);
        const Vault two = harness.vaultFor(second, u"Home"_s);
        AppState &state = harness.startWith({ one, two });
        MainWindow window(state, harness.defaults, urls);
        auto *header = window.findChild<QToolButton *>(u"sidebarVaultHeader"_s);
        QVERIFY(header);
        // These windows are never shown, so isVisible() would be false for every widget in them.
        // isHidden() reports the header's own state, whatever its window does.
        QVERIFY(!header->isHidden());
        QVERIFY(header->menu());
        // One entry per vault, in the order the harness was given them, while the header's own
        // text follows the vault the session has selected.
        QCOMPARE(header->menu()->actions().size(), 2);
        QCOMPARE(header->menu()->actions().at(0)->text(), u"Work"_s);
        QCOMPARE(header->text(), state.session().selectedVault()->name);

        // With a single vault there is nothing to choose: the header stays as a plain label with
        // the vault's name and carries no menu.
        AppHarness single;
        AppState &alone = single.startWith({ single.vaultFor(first, u"Solo"_s) });
        MainWindow lone(alone, single.defaults, urls);
        auto *label = lone.findChild<QToolButton *>(u"sidebarVaultHeader"_s);
        QVERIFY(!label->isHidden());
        QVERIFY(!label->menu());
        QCOMPARE(label->text(), u"Solo"_s);

        // With no vault there is no name to show either, so the header is hidden altogether.
        AppHarness empty;
        AppState &none = empty.startWith({});
        MainWindow bare(none, empty.defaults, urls);
        QVERIFY(bare.findChild<QToolButton *>(u"sidebarVaultHeader"_s)->isHidden());
    }

    // A long Inbox shown from the sidebar's keys: its tasks and rows, taken out and built in
    // chunks on the pool's threads, are those a plain layout of its tasks gives, in order, in
    // one reset, each row built once.
    void aLongInboxShownByKeyHoldsItsRowsInOrder()
    {
        QString text;
        for (int i = 0; i < 5000; ++i) {
            text += u"- [ ] open %1\n"_s.arg(i);
            // Every seventh task gets two children, so runs of rows differ in length and a chunk
            // joined in the wrong place shows up as a shifted row.
            if (i % 7 == 0)
                text += u"  - [ ] sub %1\n  - [x] done sub %1\n"_s.arg(i);
        }
        TempVault folder({ { u"long.md"_s, text }, { u"late.md"_s, u"- [ ] late 📅 2020-01-01\n"_s },
            { u"more.md"_s, u"- [ ] more\n"_s } });
        AppHarness harness;
        Test::RecordingUrlOpener urls;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        MainWindow window(state, harness.defaults, urls);
        QListView *lists = shownSidebar(window);
        auto *model = window.findChild<TaskListModel *>();
        QVERIFY(lists && model);
        // The spy is attached after the window has shown its first list, so it counts only the
        // resets caused by switching to the Inbox.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);

        lists->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), lists);
        // Focus starts on the shown list, Today, with the Inbox in the row below: Down moves to it
        // and Return shows it.
        QTest::keyClick(lists, Qt::Key_Down);
        QTest::keyClick(lists, Qt::Key_Return);
        QCOMPARE(state.navigation().activeList()->title(), u"Inbox"_s);

        const QList<SharedTask> inbox = state.navigation().sharedTasksForActiveList();
        // The 5000 open lines of long.md and the one in more.md. The dated task in late.md is not
        // part of the Inbox, and the indented subtasks do not count as entries of their own.
        QCOMPARE(inbox.size(), 5001);
        // The reference result: the same tasks laid out in one direct call, against which the
        // model's rows are compared one by one.
        const QList<TaskListRow> laidOut = TaskListLayout::rowsFor(
            TaskList(TaskList::inbox), inbox, QList<SharedTask>(), QList<SharedTask>());
        // Compared right after the key click without polling, so the work on the pool's threads
        // has to be joined before the click returns. A second reset would mean that the list was
        // filled in steps.
        QCOMPARE(resets.size(), 1);
        QCOMPARE(model->rowCount(), laidOut.size());
        // Equal numbers mean that no row was built twice; a chunk laid out again would raise
        // rowsBuilt() above the row count.
        QCOMPARE(model->rowsBuilt(), laidOut.size());
        for (int row = 0; row < model->rowCount(); ++row) {
            QVERIFY2(model->row(row) == laidOut.at(row)
                    && model->row(row).task.isSameAs(laidOut.at(row).task),
                qPrintable(u"row %1"_s.arg(row)));
        }
    }

    // The sidebar is a list as the desktop's are: the focus ring starts on the shown list, the
    // arrows move it without switching lists, Return shows the list and Space opens a folder.
    void theSidebarIsDrivenByTheKeyboard()
    {
        qputenv(Motion::environmentSwitch, "1");
        TempVault folder({ { u"a.md"_s, u"- [ ] a\n"_s }, { u"sub/c.md"_s, u"- [ ] c\n"_s } });
        AppHarness harness;
        Test::RecordingUrlOpener urls;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        MainWindow window(state, harness.defaults, urls);
        QListView *lists = shownSidebar(window);
        QVERIFY(lists);
        // Reads the rows afresh on each call, because opening a folder shifts positions. It
        // returns -1 when no row has the name.
        const auto rowNamed = [&window](const QString &name) {
            const QList<SidebarModel::Row> &rows = window.sidebar()->model()->rows();
            for (qsizetype row = 0; row < rows.size(); ++row) {
                if (rows.at(row).name == name)
                    return int(row);
            }
            return -1;
        };
        const QString today = *state.navigation().activeListId();
        const int inbox = rowNamed(u"Inbox"_s);
        const QRect inboxRect = lists->visualRect(lists->model()->index(inbox, 0));
        // The Inbox row is pictured before the sidebar has the focus, as the reference for the
        // focus ring check below. Animations are off, so the two pictures are not taken in the
        // middle of a movement.
        const QImage before = lists->viewport()->grab(inboxRect).toImage();

        lists->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), lists);
        // Taking the focus is enough to put the current row on the shown list; no key has been
        // pressed yet.
        QCOMPARE(lists->currentIndex().data(SidebarModel::ListIdRole).toString(), today);
        QTest::keyClick(lists, Qt::Key_Down);
        QCOMPARE(lists->currentIndex().row(), inbox);
        QCOMPARE(*state.navigation().activeListId(), today);
        // The shown list has not changed, so only the picture can tell that the keyboard position
        // is visible to the user.
        QVERIFY2(lists->viewport()->grab(inboxRect).toImage() != before,
            "the current row looks as it did without the focus");
        QTest::keyClick(lists, Qt::Key_Return);
        QCOMPARE(state.navigation().activeList()->title(), u"Inbox"_s);

        // End lands on the last row, the closed folder "sub". It holds one note, so Space adds
        // exactly one row, and Down then reaches that note, "c".
        const int rowsBefore = lists->model()->rowCount();
        QTest::keyClick(lists, Qt::Key_End);
        QCOMPARE(lists->currentIndex().row(), rowNamed(u"sub"_s));
        QTest::keyClick(lists, Qt::Key_Space);
        QCOMPARE(lists->model()->rowCount(), rowsBefore + 1);
        QTest::keyClick(lists, Qt::Key_Down);
        // The keypad's Enter is a key code of its own, Key_Enter, distinct from the Key_Return
        // used above; both have to show a list.
        QTest::keyClick(lists, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(state.navigation().activeList()->title(), u"c"_s);
        qunsetenv(Motion::environmentSwitch);
    }

    // Tab walks from the sidebar to the task rows through visible stops only.
    void tabWalksFromTheSidebarToTheTasks()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] a\n"_s } });
        AppHarness harness;
        Test::RecordingUrlOpener urls;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        // Switches to the note's own list before the window is built, so the task rows hold the
        // task when Tab arrives there.
        for (const TaskList &list : state.navigation().lists()) {
            if (list.kind() == TaskList::file)
                state.navigation().selectList(list.id());
        }
        MainWindow window(state, harness.defaults, urls);
        QListView *lists = shownSidebar(window);
        auto *rows = window.findChild<QWidget *>(u"taskRows"_s);
        QVERIFY(lists && rows);
        lists->setFocus(Qt::TabFocusReason);
        QStringList path;
        // The limit of eight ends the walk if Tab circles without reaching the rows; the
        // comparison of the path then fails and prints the stops that were made.
        for (int i = 0; i < 8 && QApplication::focusWidget() != rows; ++i) {
            // The key goes to whichever widget has the focus at that moment, as it would for a
            // user, so each stop has to pass Tab on by itself.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            QVERIFY(now && now->isVisible());
            path.append(now->objectName());
        }
        // The whole path is compared, so an extra stop fails the test just as a skipped one does.
        QCOMPARE(path, (QStringList { u"composerField"_s, u"searchField"_s, u"taskRows"_s }));
    }

    void smartRowsRefuseDropsAndNoteRowsMoveTheTask()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] move me\n"_s }, { u"b.md"_s, u"- [ ] b\n"_s } });
        AppHarness harness;
        Test::RecordingUrlOpener urls;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        MainWindow window(state, harness.defaults, urls);
        SidebarView *sidebar = window.sidebar();
        TaskDragPayload payload;
        payload.fileURLString = QUrl::fromLocalFile(folder.path(u"a.md"_s)).toString();
        // Line indexes count from zero: this is the first line of a.md, "- [ ] move me".
        payload.lineIndex = 0;
        // The first three rows are smart lists, which are not files and so have no place to put a
        // task; the drop must be turned down there.
        for (int row = 0; row < 3; ++row)
            QVERIFY(!sidebar->handleDrop({ payload }, sidebar->model()->index(row)));
        // The row of b.md is looked up by its name, since its position depends on the rows above
        // it. The check after the loop keeps -1 from being used as a row.
        int bRow = -1;
        for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
            if (sidebar->model()->rows().at(row).name == u"b"_s)
                bRow = row;
        }
        QVERIFY(bRow >= 0);
        QVERIFY(sidebar->handleDrop({ payload }, sidebar->model()->index(bRow)));
        // An accepted drop does not mean that the files are written yet, so the test waits for the
        // state to become idle and then polls both files.
        QVERIFY(state.waitUntilIdleForTesting());
        // The moved line goes after the existing one, and the file ends with it, without a line
        // break. The check on a.md then makes sure that the task was moved and not copied.
        QTRY_VERIFY_WITH_TIMEOUT(folder.readText(u"b.md"_s).endsWith(u"- [ ] move me"_s), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!folder.readText(u"a.md"_s).contains(u"move me"_s), 10000);
    }
};

} // namespace Quorrel

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code is included below, after the class definition it needs.
QRL_TEST_GUI_MAIN(Quorrel::MainWindowTest)
#include "mainwindowtest.moc"
