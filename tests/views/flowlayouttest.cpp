/*
 * Tests FlowLayout, which fills a row from left to right and starts another when the next child
 * does not fit. Measuring and placing are checked as plain arithmetic on lists of sizes, through
 * tables, and then the layout is run on real widgets. The gap is 6 both between children and
 * between rows, so two rows of height 20 take 20 + 6 + 20 = 46.
 */
#include <QApplication>
#include <QWidget>

#include "testlib/testmain.h"
#include "views/style/flowlayout.h"

// Lets the type be a column of a test table. The macro specializes a template of the global
// namespace, so it must stay outside Quorrel.
Q_DECLARE_METATYPE(std::optional<qreal>)

namespace Quorrel {

namespace {

using Sizes = QList<QSizeF>;

Sizes sameSize(QList<qreal> widths, qreal height = 20)
{
    Sizes sizes;
    for (qreal width : widths)
        sizes.append({ width, height });
    return sizes;
}

// A child whose ideal size is fixed.
class Box final : public QWidget {
public:
    Box(QSize size, QWidget *parent)
        : QWidget(parent)
        , m_size(size)
    {
    }
    QSize sizeHint() const override { return m_size; }

private:
    QSize m_size;
};

} // namespace

class FlowLayoutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void measure_data()
    {
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<std::optional<qreal>>("proposed");
        QTest::addColumn<QSizeF>("expected");
        using W = std::optional<qreal>;
        // W(100) proposes a width; W() leaves it open, so nothing ever wraps.
        QTest::newRow("no children") << Sizes {} << W(100) << QSizeF(0, 0);
        QTest::newRow("no children, width unspecified") << Sizes {} << W() << QSizeF(0, 0);
        QTest::newRow("one child") << sameSize({ 50 }) << W(100) << QSizeF(50, 20);
        QTest::newRow("two wrap (56 + 50 > 100)")
            << sameSize({ 50, 50 }) << W(100) << QSizeF(50, 46);
        // Exactly reaching the width still fits; only going past it wraps.
        QTest::newRow("two fit exactly (56 + 50 = 106)")
            << sameSize({ 50, 50 }) << W(106) << QSizeF(106, 20);
        // Four children and three gaps: 200 + 18 = 218.
        QTest::newRow("width unspecified: one row")
            << sameSize({ 50, 50, 50, 50 }) << W() << QSizeF(218, 20);
        // A child alone on its row keeps its full width, so the result may be wider than the
        // proposal.
        QTest::newRow("child wider than the proposal")
            << sameSize({ 150 }) << W(100) << QSizeF(150, 20);
        // The 150 has a row to itself. Two of 40 take 86, a third would need 132, so it wraps:
        // three rows and two gaps make 72.
        QTest::newRow("wide child then narrow ones")
            << sameSize({ 150, 40, 40, 40 }) << W(100) << QSizeF(150, 72);
        // The first two take 66 of the 70, and the third wraps: 25 + 6 + 15 = 46.
        QTest::newRow("row as high as its tallest")
            << Sizes { { 30, 10 }, { 30, 25 }, { 30, 15 } } << W(70) << QSizeF(66, 46);
    }
    void measure()
    {
        QFETCH(Sizes, sizes);
        QFETCH(std::optional<qreal>, proposed);
        QFETCH(QSizeF, expected);
        QCOMPARE(FlowLayout::sizeThatFits(proposed, sizes, 6, 6), expected);
    }

    void place_data()
    {
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<QList<QPointF>>("origins");
        using P = QList<QPointF>;
        QTest::newRow("no children") << Sizes {} << QRectF(0, 0, 100, 100) << P {};
        QTest::newRow("two wrap") << sameSize({ 50, 50 }) << QRectF(0, 0, 100, 46)
                                  << P { { 0, 0 }, { 0, 26 } };
        QTest::newRow("two on one row")
            << sameSize({ 50, 50 }) << QRectF(0, 0, 106, 20) << P { { 0, 0 }, { 56, 0 } };
        // Rows are worked out again from the real bounds: in 150 the three narrow children need
        // 132 and share one row, though the height of 72 was measured for three rows.
        QTest::newRow("bounds wider than measured take more per row")
            << sameSize({ 150, 40, 40, 40 }) << QRectF(0, 0, 150, 72)
            << P { { 0, 0 }, { 0, 26 }, { 46, 26 }, { 92, 26 } };
        // Moving the first child down would only leave an empty row above it, so it stays at the
        // top even when too wide.
        QTest::newRow("first child of a row never wraps")
            << sameSize({ 150, 120 }) << QRectF(0, 0, 100, 46) << P { { 0, 0 }, { 0, 26 } };
        // The limit is the right edge at 110, not the width: a second child on the row would end
        // at 116. The next row starts at 5 + 20 + 6 = 31.
        QTest::newRow("offset bounds")
            << sameSize({ 50, 50 }) << QRectF(10, 5, 100, 46) << P { { 10, 5 }, { 10, 31 } };
        // The second row starts below the tallest child of the first, at 25 + 6 = 31.
        QTest::newRow("children hang from the row's top") << Sizes { { 30, 10 }, { 30, 25 },
            { 30, 15 } } << QRectF(0, 0, 70, 46) << P { { 0, 0 }, { 36, 0 }, { 0, 31 } };
    }
    void place()
    {
        QFETCH(Sizes, sizes);
        QFETCH(QRectF, bounds);
        QFETCH(QList<QPointF>, origins);
        const QList<QRectF> frames = FlowLayout::placeSubviews(bounds, sizes, 6, 6);
        QCOMPARE(frames.size(), origins.size());
        for (qsizetype i = 0; i < frames.size(); ++i) {
            QCOMPARE(frames[i].topLeft(), origins[i]);
            QCOMPARE(frames[i].size(), sizes[i]); // never shrunk or stretched
        }
    }

    void layoutPlacesWidgetsAndSkipsHiddenOnes()
    {
        QWidget host;
        auto *layout = new FlowLayout(6, 6, &host);
        QList<Box *> boxes;
        for (int width : { 50, 50, 30, 50 }) {
            boxes.append(new Box(QSize(width, 20), &host));
            layout->addWidget(boxes.last());
        }
        // The host is never shown, so none of the boxes is visible. The layout must leave out only
        // what was hidden on purpose.
        boxes[2]->hide();
        // Three boxes of 50 and two gaps; the hidden 30 takes neither room nor a gap.
        QCOMPARE(layout->sizeHint(), QSize(162, 20));
        QVERIFY(layout->hasHeightForWidth());
        QCOMPARE(layout->heightForWidth(106), 46);
        // The largest single child, since everything else can wrap below it.
        QCOMPARE(layout->minimumSize(), QSize(50, 20));
        // Called directly, so the boxes are placed without showing a window.
        layout->setGeometry(QRect(0, 0, 106, 46));
        QCOMPARE(boxes[0]->geometry(), QRect(0, 0, 50, 20));
        QCOMPARE(boxes[1]->geometry(), QRect(56, 0, 50, 20));
        // Follows box 1 as if box 2 did not exist, and wraps because 112 + 50 is over 106.
        QCOMPARE(boxes[3]->geometry(), QRect(0, 26, 50, 20));
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::FlowLayoutTest)
#include "flowlayouttest.moc"
