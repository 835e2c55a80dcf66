/*
 * Checks the widgets that stand in for content: the texts, symbol and placing of the empty state,
 * the bar layout of the two skeleton placeholders, and the shimmer of their rows. The widgets are
 * built directly, with no application state behind them, and are read through object names, bar
 * rectangles and a row's phase. The skeleton layout and pixel tests hold a ReducedMotion for their
 * whole body so that no bar moves while it is measured. The shimmer tests leave it out, except the
 * one that checks the switch itself.
 */
#include <algorithm>

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QStackedWidget>

#include "testlib/testmain.h"
#include "views/placeholders/emptystateview.h"
#include "views/placeholders/skeletonlist.h"
#include "views/placeholders/skeletonrow.h"
#include "views/placeholders/skeletonsidebar.h"
#include "views/style/motion.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

QLabel *label(QWidget &parent, const QString &name)
{
    // The search covers nested children too and gives null when no QLabel bears the name. Callers
    // use the result at once, so the names passed here must match the object names set inside
    // EmptyStateView.
    return parent.findChild<QLabel *>(name);
}

// Where a row's bar sits in its placeholder's coordinates.
QRectF barIn(const QWidget &placeholder, const SkeletonRow *row)
{
    // barRect() is relative to the row, and mapTo() needs the placeholder to be an ancestor of
    // that row. A row whose origin lies at (0, 40) moves a bar at (32, 0) to (32, 40).
    return row->barRect().translated(row->mapTo(&placeholder, QPoint(0, 0)));
}

// Sets the switch for the length of a scope. Declare it before the widget under test: it is then
// in force when the widget is built and shown, and is destroyed after it.
class ReducedMotion {
public:
    ReducedMotion() { qputenv(Motion::environmentSwitch, "1"); }
    // The variable is removed, not put back to an earlier value, and it belongs to the whole
    // process. Nested guards would therefore end the outer one's effect early.
    ~ReducedMotion() { qunsetenv(Motion::environmentSwitch); }
};

} // namespace

class PlaceholdersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyStateShowsItsTextsLiterally_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("plain")
            << u"Inbox is empty"_s
            << u"Tasks without a 📅 due, ⏳ scheduled, or 🛫 start date land "
               u"here."_s;
        // Text that looks like a lookup key has to come out as it went in, not translated.
        QTest::newRow("translation key") << u"emptyState.title"_s << u"emptyState.message"_s;
        QTest::newRow("markup") << u"<b>No</b> matches"_s << u"Try &amp; <i>again</i>"_s;
    }
    void emptyStateShowsItsTextsLiterally()
    {
        QFETCH(QString, title);
        QFETCH(QString, message);
        EmptyStateView view(title, message, u"tray"_s);
        QCOMPARE(label(view, u"emptyStateTitle"_s)->text(), title);
        // QLabel::text() returns the source string even when the label renders it as rich text, so
        // comparing texts alone would not notice interpreted markup. The plain format is what
        // keeps <b> and &amp; on screen as typed.
        QCOMPARE(label(view, u"emptyStateTitle"_s)->textFormat(), Qt::PlainText);
        QCOMPARE(label(view, u"emptyStateMessage"_s)->text(), message);
        QCOMPARE(label(view, u"emptyStateMessage"_s)->textFormat(), Qt::PlainText);
        QVERIFY(!label(view, u"emptyStateSymbol"_s)->pixmap().isNull());
        QCOMPARE(view.systemImage(), u"tray"_s);
    }

    void emptyStateWithoutASymbolDrawsNoneAndWarnsNothing()
    {
        // Set before the view exists, so that a warning given during construction fails the test
        // as well.
        QTest::failOnWarning(QRegularExpression(u"No symbol named"_s));
        EmptyStateView view({}, {}, {});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QLabel *symbol = label(view, u"emptyStateSymbol"_s);
        QVERIFY(symbol->pixmap().isNull());
        // A child of an unshown window is never visible, so this check means something only after
        // the view has been exposed.
        QVERIFY(!symbol->isVisible());
        // The content that arrives later brings its symbol back; removing it hides it again.
        view.setContent(u"Inbox is empty"_s, {}, u"tray"_s);
        QVERIFY(!symbol->pixmap().isNull());
        QVERIFY(symbol->isVisible());
        view.setContent(u"Nothing"_s, {}, {});
        QVERIFY(symbol->pixmap().isNull());
        QVERIFY(!symbol->isVisible());
    }

    void emptyStateSitsInTheMiddleAndWrapsAwayFromTheSides()
    {
        const QString longMessage = u"Finished tasks across the vault appear here in completion "
                                    u"order, and this sentence goes on long enough to wrap."_s;
        EmptyStateView view(u"No completed tasks yet"_s, longMessage, u"checkmark.circle"_s);
        // The width is narrow enough to force the long message to wrap, and the height leaves free
        // space above and below the stack for the centring check.
        view.resize(320, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QLabel *title = label(view, u"emptyStateTitle"_s);
        QLabel *message = label(view, u"emptyStateMessage"_s);
        QLabel *symbol = label(view, u"emptyStateSymbol"_s);
        QVERIFY(qAbs(title->geometry().center().x() - 160) <= 2);
        // The stack is centred vertically: equal space above the symbol and below the message.
        const int above = symbol->geometry().top();
        // QRect::bottom() is the last row inside the rectangle, so this counts one more than the
        // free rows: a message ending on row 599 gives 900 - 599 = 301 for 300 free rows. The
        // tolerance below absorbs that.
        const int below = view.height() - message->geometry().bottom();
        QVERIFY2(qAbs(above - below) <= 14, qPrintable(u"%1 %2"_s.arg(above).arg(below)));
        // Lines wrap within 32 points of both sides.
        const QRect text = message->contentsRect().translated(message->pos());
        QVERIFY(text.left() >= 32);
        QVERIFY(text.right() <= 320 - 32);
        // An unwrapped message would be about one line high, so exceeding two line heights shows
        // that it really wrapped.
        QVERIFY(message->height() > 2 * message->fontMetrics().height());
    }

    void skeletonListHasTheListsShape()
    {
        ReducedMotion still;
        SkeletonList list;
        list.resize(500, 400);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QList<SkeletonRow *> rows = list.rows();
        QCOMPARE(rows.size(), 5);
        // Width and height of each bar from top to bottom: a taller title bar, then four text bars
        // of equal height. The opacities below follow the same order.
        const QList<QSizeF> sizes { { 220, 28 }, { 320, 14 }, { 280, 14 }, { 240, 14 },
            { 300, 14 } };
        const QList<qreal> opacities { 1, 1, 1, 0.7, 1 };
        for (int i = 0; i < 5; ++i) {
            const QRectF bar = barIn(list, rows[i]);
            QCOMPARE(bar.size(), sizes[i]);
            QCOMPARE(bar.left(), 32.0);
            QCOMPARE(rows[i]->barOpacity(), opacities[i]);
        }
        // QRectF::bottom() is exactly top plus height, so the gaps need no correction. The title
        // bar spans 16 to 44, the second bar 68 to 82, and the third begins at 94.
        QCOMPARE(barIn(list, rows[0]).top(), 16.0);
        // The title bar stands 12 further apart than the 12 between rows.
        QCOMPARE(barIn(list, rows[1]).top() - barIn(list, rows[0]).bottom(), 24.0);
        QCOMPARE(barIn(list, rows[2]).top() - barIn(list, rows[1]).bottom(), 12.0);
    }

    void skeletonSidebarIndentsItsNoteBars()
    {
        ReducedMotion still;
        SkeletonSidebar sidebar;
        sidebar.resize(240, 400);
        sidebar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
        const QList<SkeletonRow *> rows = sidebar.rows();
        QCOMPARE(rows.size(), 7);
        const QList<qreal> widths { 140, 110, 96, 64, 120, 90, 110 };
        for (int i = 0; i < 7; ++i) {
            const QRectF bar = barIn(sidebar, rows[i]);
            QCOMPARE(bar.width(), widths[i]);
            QCOMPARE(bar.height(), 12.0);
            // The first four bars share the outer edge at 12; the last three are the indented
            // ones, 16 further in.
            QCOMPARE(bar.left(), i < 4 ? 12.0 : 28.0);
        }
        QCOMPARE(barIn(sidebar, rows[0]).top(), 8.0);
        // rows[3] is the section heading, told apart by its half opacity and its short width of
        // 64. The gap above it is three times the gap below, which ties it to the bars that
        // follow.
        QCOMPARE(rows[3]->barOpacity(), 0.5);
        // An 8-point space stands before the section heading.
        QCOMPARE(barIn(sidebar, rows[3]).top() - barIn(sidebar, rows[2]).bottom(), 24.0);
        QCOMPARE(barIn(sidebar, rows[4]).top() - barIn(sidebar, rows[3]).bottom(), 8.0);
    }

    void shimmerRunsWhileShownAndRestartsInANewRow()
    {
        // Allocated on the heap so that it can be destroyed before the second row is made.
        auto *row = new SkeletonRow(200, 14, 1, 0);
        QCOMPARE(row->phase(), 0.0);
        QVERIFY(!row->isShimmering());
        row->show();
        // Checked without waiting for exposure, so the shimmer has to start within the show()
        // call.
        QVERIFY(row->isShimmering());
        // The macro runs the event loop while it waits, which lets the animation advance. The long
        // limit only matters on a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(row->phase() > 0.05, 10000);
        delete row;

        // Each row begins at phase zero; nothing carries over from the row just deleted.
        SkeletonRow fresh(200, 14, 1, 0);
        QCOMPARE(fresh.phase(), 0.0);
    }

    // The placeholders stay in their stacks once the lists are in: hidden there, they must not
    // keep the animation clock ticking, and they shimmer again when loading shows them anew.
    void shimmerPausesWhileThePlaceholderIsHidden()
    {
        QStackedWidget stack;
        auto *list = new SkeletonList;
        auto *sidebar = new SkeletonSidebar;
        auto *loaded = new QWidget;
        stack.addWidget(list);
        stack.addWidget(sidebar);
        stack.addWidget(loaded);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        const auto shimmering = [](const QList<SkeletonRow *> &rows) {
            return std::count_if(rows.cbegin(), rows.cend(),
                [](const SkeletonRow *row) { return row->isShimmering(); });
        };
        // The list was added first, which makes it the stack's current page, so all its rows run.
        QCOMPARE(shimmering(list->rows()), list->rows().size());

        // Changing the page hides the old one and shows the new one before the call returns, so
        // the counts can be read immediately.
        stack.setCurrentWidget(loaded);
        QCOMPARE(shimmering(list->rows()), 0);
        QCOMPARE(shimmering(sidebar->rows()), 0);

        stack.setCurrentWidget(sidebar);
        QCOMPARE(shimmering(sidebar->rows()), sidebar->rows().size());
        stack.setCurrentWidget(list);
        QCOMPARE(shimmering(list->rows()), list->rows().size());
        // Moving from one placeholder to the other must stop the rows of the one left behind, not
        // only start those of the new one.
        QCOMPARE(shimmering(sidebar->rows()), 0);
    }

    void shimmerStaysStillWhenAnimationsAreOff()
    {
        ReducedMotion still;
        SkeletonRow row(200, 14, 1, 0);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(!row.isShimmering());
        // Runs the event loop for a while, so that a running shimmer would have had time to move
        // the phase off zero.
        QTest::qWait(50);
        QCOMPARE(row.phase(), 0.0);
    }

    void theBandIsLighterWhereThePhaseIs()
    {
        ReducedMotion still;
        SkeletonRow row(200, 14, 1, 0);
        QPalette palette = row.palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        palette.setColor(QPalette::Window, Qt::white);
        row.setPalette(palette);
        row.resize(row.sizeHint());
        // The phase is set by hand while the shimmer is off, which puts the band in the middle of
        // the bar and makes the picture repeatable.
        row.setPhase(0.5);
        // grab() renders the row without showing it. The points read below are image pixels, (100,
        // 7) being the middle of a 200 by 14 bar and (20, 7) a tenth of the way in; they match
        // widget coordinates at a device pixel ratio of 1.
        const QImage image = row.grab().toImage();
        // The primary colour is stronger (darker on white) at the band's centre than at its ends.
        const int centre = image.pixelColor(100, 7).red();
        const int edge = image.pixelColor(20, 7).red();
        QVERIFY2(centre < edge, qPrintable(u"%1 %2"_s.arg(centre).arg(edge)));
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::PlaceholdersTest)
#include "placeholderstest.moc"
