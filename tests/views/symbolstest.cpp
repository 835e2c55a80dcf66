/*
 * Checks the symbol drawings against the names the views ask for: a name must give an icon painted
 * in the requested tint, with some ink but short of a filled square. One shared name list feeds
 * both the data-driven drawing test and the test that Symbols::names() covers it, and a pixel
 * counter judges the rendered images. The other tests sample single pixels for cut-outs, opacity,
 * device scaling and the disabled look, and capture the log to see how an unknown name is
 * reported.
 */
#include <QApplication>

#include "platform/logging/log.h"
#include "testlib/testmain.h"
#include "views/style/symbols.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// Every symbol name the views use.
const QStringList &viewSymbolNames()
{
    // Built on the first call and returned by reference, so both tests walk the same list. A
    // symbol that a view starts to use is covered here once its name is added.
    static const QStringList names {
        u"arrow.right.circle.fill"_s,
        u"arrow.up.arrow.down.circle.fill"_s,
        u"arrow.up.right.square"_s,
        u"calendar"_s,
        u"calendar.badge.clock"_s,
        u"checklist"_s,
        u"checkmark"_s,
        u"checkmark.bubble"_s,
        u"checkmark.circle"_s,
        u"checkmark.circle.fill"_s,
        u"checkmark.seal.fill"_s,
        u"chevron.right"_s,
        u"chevron.up.chevron.down"_s,
        u"circle"_s,
        u"circle.lefthalf.filled"_s,
        u"clock.fill"_s,
        u"doc.text"_s,
        u"doc.text.fill"_s,
        u"doc.text.magnifyingglass"_s,
        u"exclamationmark.circle.fill"_s,
        u"exclamationmark.triangle.fill"_s,
        u"flag.fill"_s,
        u"folder"_s,
        u"folder.badge.gearshape"_s,
        u"folder.fill"_s,
        u"gear"_s,
        u"info.circle"_s,
        u"list.bullet"_s,
        u"lock.shield"_s,
        u"macwindow"_s,
        u"magnifyingglass"_s,
        u"minus.circle.fill"_s,
        u"nosign"_s,
        u"plus.circle"_s,
        u"plus.circle.fill"_s,
        u"questionmark.circle.fill"_s,
        u"square"_s,
        u"star"_s,
        u"star.fill"_s,
        u"sun.max"_s,
        u"sun.max.fill"_s,
        u"tray"_s,
        u"tray.fill"_s,
        u"xmark"_s,
        u"xmark.circle.fill"_s,
    };
    return names;
}

// Returns how many pixels have some alpha, or -1 at the first solid pixel whose colour is off by
// more than 4 in a channel. The -1 also fails the caller's "more than 20" check, so that one check
// catches both missing ink and wrong colour.
int inkedPixels(const QImage &image, const QColor &tint)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 0)
                continue;
            ++count;
            // Faint edge pixels lose precision when premultiplied; judge the solid ones.
            if (c.alpha() >= 64
                && (qAbs(c.red() - tint.red()) > 4 || qAbs(c.green() - tint.green()) > 4
                    || qAbs(c.blue() - tint.blue()) > 4))
                return -1; // a pixel of another colour: not tinted
        }
    }
    return count;
}

} // namespace

class SymbolsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Offscreen there is no icon theme: every name must resolve to our own drawing.
        QIcon::setThemeName(QString());
    }

    void everyNameResolvesToATintedDrawing_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : viewSymbolNames())
            QTest::newRow(name.toUtf8().constData()) << name;
    }
    void everyNameResolvesToATintedDrawing()
    {
        QFETCH(QString, name);
        // Three unequal channels, so swapped red and blue would show: 200 against 90 is far beyond
        // the tolerance of 4.
        const QColor tint(200, 40, 90);
        const QIcon icon = Symbols::icon(name, tint);
        QVERIFY(!icon.isNull());
        const QImage image = icon.pixmap(QSize(24, 24)).toImage();
        QCOMPARE(image.size(), QSize(24, 24));
        const int inked = inkedPixels(image, tint);
        // Some ink, all of it the tint, and never a solid square.
        QVERIFY2(inked > 20, QByteArray::number(inked).constData());
        // 24 * 24 is 576, the count for an image with ink in every pixel.
        QVERIFY2(inked < 24 * 24, QByteArray::number(inked).constData());
    }

    void theDrawingListCoversEveryName()
    {
        const QStringList names = Symbols::names();
        for (const QString &name : viewSymbolNames())
            QVERIFY2(names.contains(name), qPrintable(name));
    }

    void cutOutsOfFilledSymbolsStayTransparent()
    {
        // A filled disc with a check cut out: the disc is the tint, the check shows through.
        const QImage image
            = Symbols::pixmap(u"checkmark.circle.fill"_s, Qt::red, QSize(48, 48)).toImage();
        // In the 48-pixel image this point lies 16 pixels left of the centre at half height,
        // inside the disc and clear of the check.
        QCOMPARE(image.pixelColor(8, 24), QColor(Qt::red));
        // The limit of 60 instead of 0 leaves room for smoothed stroke edges.
        QVERIFY(image.pixelColor(21, 31).alpha() < 60); // on the check's stroke
        // The ring-only circle is transparent in its middle.
        const QImage ring = Symbols::pixmap(u"circle"_s, Qt::red, QSize(48, 48)).toImage();
        QCOMPARE(ring.pixelColor(24, 24).alpha(), 0);
    }

    void tintKeepsItsOpacityAndScalesWithTheDevice()
    {
        QColor halfBlue(Qt::blue);
        halfBlue.setAlphaF(0.5);
        // 20 logical pixels at ratio 2 make 40 device pixels a side. The image is sampled in
        // device pixels, so x = 6 is 3 logical pixels from the left.
        const QPixmap pixmap = Symbols::pixmap(u"square"_s, halfBlue, QSize(20, 20), 2.0);
        QCOMPARE(pixmap.size(), QSize(40, 40));
        QCOMPARE(pixmap.devicePixelRatio(), 2.0);
        const QColor edge = pixmap.toImage().pixelColor(6, 20); // on the left side of the frame
        // Half of 255 is 127.5, so 128 give or take 2 allows for rounding.
        QVERIFY2(qAbs(edge.alpha() - 128) <= 2, QByteArray::number(edge.alpha()).constData());
        // pixelColor() gives the colour without its alpha multiplied in, so half opacity must not
        // dim the blue.
        QCOMPARE(edge.blue(), 255);
    }

    void disabledIconsAreFainter()
    {
        const QIcon icon = Symbols::icon(u"star.fill"_s, Qt::black);
        const QImage normal = icon.pixmap(QSize(24, 24)).toImage();
        const QImage disabled = icon.pixmap(QSize(24, 24), QIcon::Disabled).toImage();
        QVERIFY(disabled.pixelColor(12, 12).alpha() < normal.pixelColor(12, 12).alpha());
    }

    void anUnknownNameLogsOnceAndGivesNothing()
    {
        // The capture has to exist before the first lookup. Three lookups of one name, through
        // icon() and pixmap() and in two tints, must leave a single message.
        Log::Capture capture;
        QVERIFY(Symbols::icon(u"no.such.symbol"_s, Qt::black).isNull());
        QVERIFY(Symbols::pixmap(u"no.such.symbol"_s, Qt::black, QSize(16, 16)).isNull());
        QVERIFY(Symbols::icon(u"no.such.symbol"_s, Qt::red).isNull());
        QCOMPARE(capture.texts(u"Symbols"), QStringList { u"No symbol named no.such.symbol"_s });
    }

    void themeNamesAreSymbolicFreedesktopNames()
    {
        QCOMPARE(Symbols::themeIconName(u"magnifyingglass"_s), u"edit-find-symbolic"_s);
        // A symbol without a theme counterpart gives an empty name.
        QCOMPARE(Symbols::themeIconName(u"circle.lefthalf.filled"_s), QString());
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::SymbolsTest)
#include "symbolstest.moc"
