/*
 * Checks a cache that keeps text lines already elided and laid out, found again by font, text and
 * width. One test compares the addresses of returned entries to see when an entry is reused,
 * another compares the stored text and width with font metrics, and the last compares pixels with
 * the painter's own text drawing. Each test builds its own cache, so entry counts start from zero.
 */
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "testlib/testmain.h"
#include "views/tasklist/textlinecache.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

class TextLineCacheTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A row painted again finds its lines laid out: nothing is shaped again, not even when
    // the width it is given moves by less than elision can tell apart.
    void aLineAskedForAgainIsNotLaidOutAgain()
    {
        TextLineCache cache;
        const QFont font = QApplication::font();
        // Held by reference on purpose: an equal address later proves that the same entry came
        // back. This needs entries to stay where they are while others are added.
        const TextLineCache::Line &first = cache.line(font, u"review the budget 👍🏽"_s, 300);
        QCOMPARE(&cache.line(font, u"review the budget 👍🏽"_s, 300), &first);
        // 300 and 300.001 must lead to one entry, so the width cannot be compared exactly.
        QCOMPARE(&cache.line(font, u"review the budget 👍🏽"_s, 300.001), &first);
        QCOMPARE(cache.size(), 1);

        // Font and width are both part of what identifies an entry. The bold line and the 120 wide
        // line each add one, which makes three with the first.
        QFont bold = font;
        bold.setBold(true);
        QVERIFY(&cache.line(bold, u"review the budget 👍🏽"_s, 300) != &first);
        QVERIFY(&cache.line(font, u"review the budget 👍🏽"_s, 120) != &first);
        QCOMPARE(cache.size(), 3);
    }

    void aLineIsElidedToItsWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("maxWidth");
        QTest::addColumn<bool>("elided");
        QTest::newRow("fits") << u"invoice"_s << 400.0 << false;
        QTest::newRow("too long") << u"invoice draft report plan call garden notes weekly"_s << 80.0
                                  << true;
        // A negative width means no limit, so even the long text stays whole.
        QTest::newRow("no width") << u"invoice draft report plan call garden notes weekly"_s << -1.0
                                  << false;
    }

    void aLineIsElidedToItsWidth()
    {
        QFETCH(QString, text);
        QFETCH(qreal, maxWidth);
        QFETCH(bool, elided);
        TextLineCache cache;
        const QFont font = QApplication::font();
        const QFontMetricsF metrics(font);
        const TextLineCache::Line &line = cache.line(font, text, maxWidth);
        QCOMPARE(line.shown, elided ? metrics.elidedText(text, Qt::ElideRight, maxWidth) : text);
        // Makes sure the long text really is cut at 80. If it fitted, the comparison above would
        // pass without any elision having happened.
        QCOMPARE(line.shown != text, elided);
        QCOMPARE(line.width, metrics.horizontalAdvance(line.shown));
        QCOMPARE(line.laidOut.text(), line.shown);
    }

    // Drawn from its layout, a line lands on the very pixels the painter's own text drawing
    // puts it on, left aligned or centred.
    void aLineIsDrawnWhereThePainterDrawsText_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::newRow("left") << int(Qt::AlignLeft);
        QTest::newRow("centred") << int(Qt::AlignHCenter);
    }

    void aLineIsDrawnWhereThePainterDrawsText()
    {
        QFETCH(int, alignment);
        const QFont font = QApplication::font();
        // The fractional origin makes rounding matter: a layout placed at a differently rounded
        // position would shift pixels and fail the comparison.
        const QRectF rect(7.5, 3.25, 260, 31);
        const QString text = u"fix Übersicht weekly notes 👍🏽"_s;
        // Both drawings get the same blank canvas, font and pen, so a difference can come only
        // from how the text is placed and drawn.
        const auto render = [&](const std::function<void(QPainter &)> &draw) {
            QImage image(280, 40, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(Qt::black);
            draw(painter);
            return image;
        };
        TextLineCache cache;
        const TextLineCache::Line &line = cache.line(font, text, rect.width());
        const QImage fromLayout = render([&](QPainter &painter) {
            TextLineCache::draw(painter, font, rect, Qt::Alignment(alignment), line);
        });
        const QImage byPainter = render([&](QPainter &painter) {
            // Vertical centring is asked for only here. The cache's draw receives just the
            // horizontal alignment and has to centre the line in the rectangle by itself.
            painter.drawText(rect, alignment | Qt::AlignVCenter | Qt::TextSingleLine, text);
        });
        QCOMPARE(fromLayout, byPainter);
        // Guards against two blank images comparing equal.
        QVERIFY(fromLayout != render([](QPainter &) {}));
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::TextLineCacheTest)
#include "textlinecachetest.moc"
