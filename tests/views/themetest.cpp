/*
 * Checks the colours of the two app themes and how light or dark appearance is derived from a
 * palette. Expected colours are written as channel fractions, turned into 8-bit values and
 * compared with what a widget really paints, sampled from its middle. Appearance is driven through
 * palettes, set either on one widget or on the whole application, in which case the change arrives
 * through the event loop.
 */
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "testlib/testmain.h"
#include "views/style/themecolors.h"
#include "views/style/themedbackground.h"
#include "views/style/viewstyle.h"

// Lets the two enums be used as test data columns. The macro has to stand outside any namespace,
// hence the full names.
Q_DECLARE_METATYPE(Quorrel::ThemedBackground::Kind)
Q_DECLARE_METATYPE(Quorrel::ViewStyle::Scheme)

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// Starts from the application's palette and replaces just the two roles that matter here, leaving
// the other roles as they were.
QPalette paletteWithWindow(const QColor &window, const QColor &text)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

QPalette lightPalette()
{
    return paletteWithWindow(QColor(236, 236, 236), Qt::black);
}

QPalette darkPalette()
{
    return paletteWithWindow(QColor(40, 40, 40), Qt::white);
}

// The colour in the middle of what the widget paints.
QColor sampled(QWidget &widget)
{
    // Grabbing renders the widget and its children even if it was never shown. The middle is taken
    // from the image size, since on a scaled screen the image has more pixels than the widget has
    // units.
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Allows each channel to be off by one, as rounding may differ between painting and the test, but
// demands full opacity. A surface left transparent fails even if its colour is right.
bool near(const QColor &actual, int red, int green, int blue)
{
    return qAbs(actual.red() - red) <= 1 && qAbs(actual.green() - green) <= 1
        && qAbs(actual.blue() - blue) <= 1 && actual.alpha() == 255;
}

// Gives the actual channels as red, green, blue, alpha for the failure message, which a bare
// boolean check would lack.
QByteArray describe(const QColor &c)
{
    return QByteArray::number(c.red()) + ',' + QByteArray::number(c.green()) + ','
        + QByteArray::number(c.blue()) + ',' + QByteArray::number(c.alpha());
}

// 0..1 channel values as 8-bit ones.
int byte(double channel)
{
    // For example 0.929 gives 236.895 and so 237, and 0.361 gives 92.055 and so 92.
    return qRound(channel * 255);
}

} // namespace

class ThemeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void accentIsTheThemesColour_data()
    {
        QTest::addColumn<AppTheme>("theme");
        QTest::addColumn<QList<double>>("rgb");
        QTest::newRow("coral") << AppTheme::Coral << QList<double> { 0.929, 0.431, 0.361 };
        QTest::newRow("obsidian") << AppTheme::Obsidian << QList<double> { 0.537, 0.337, 0.859 };
    }
    void accentIsTheThemesColour()
    {
        QFETCH(AppTheme, theme);
        QFETCH(QList<double>, rgb);
        const QColor accent = ThemeColors::accent(theme);
        QVERIFY2(
            near(accent, byte(rgb[0]), byte(rgb[1]), byte(rgb[2])), describe(accent).constData());
    }

    void paintedSurfaceMatchesThemeAndAppearance_data()
    {
        QTest::addColumn<ThemedBackground::Kind>("kind");
        QTest::addColumn<AppTheme>("theme");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QList<double>>("rgb");
        using K = ThemedBackground::Kind;
        using L = QList<double>;
        // The rows cover each pairing of kind, theme and appearance, eight in all. This one
        // expects 248, 243, 237 after conversion.
        QTest::newRow("coral light canvas")
            << K::canvas << AppTheme::Coral << false << L { 0.972, 0.953, 0.929 };
        QTest::newRow("coral dark canvas")
            << K::canvas << AppTheme::Coral << true << L { 0.122, 0.114, 0.106 };
        QTest::newRow("obsidian light canvas")
            << K::canvas << AppTheme::Obsidian << false << L { 0.965, 0.957, 0.973 };
        QTest::newRow("obsidian dark canvas")
            << K::canvas << AppTheme::Obsidian << true << L { 0.125, 0.125, 0.125 };
        QTest::newRow("coral light sidebar")
            << K::sidebar << AppTheme::Coral << false << L { 0.953, 0.929, 0.902 };
        QTest::newRow("coral dark sidebar")
            << K::sidebar << AppTheme::Coral << true << L { 0.09, 0.082, 0.075 };
        QTest::newRow("obsidian light sidebar")
            << K::sidebar << AppTheme::Obsidian << false << L { 0.937, 0.929, 0.957 };
        QTest::newRow("obsidian dark sidebar")
            << K::sidebar << AppTheme::Obsidian << true << L { 0.09, 0.09, 0.094 };
    }
    void paintedSurfaceMatchesThemeAndAppearance()
    {
        QFETCH(ThemedBackground::Kind, kind);
        QFETCH(AppTheme, theme);
        QFETCH(bool, dark);
        QFETCH(QList<double>, rgb);
        ThemedBackground background(kind);
        // Set on the widget itself, so the desktop's own light or dark setting has no say.
        background.setPalette(dark ? darkPalette() : lightPalette());
        background.setTheme(theme);
        background.resize(120, 80);
        // Children on the surface do not hide it: only they are painted over it.
        auto *layout = new QVBoxLayout(&background);
        // The label sits in the top left corner to keep the sampled middle free. The layout hands
        // it to the background as a child, which deletes it.
        layout->addWidget(new QLabel(u"Today"_s), 0, Qt::AlignTop | Qt::AlignLeft);
        const QColor colour = sampled(background);
        QVERIFY2(
            near(colour, byte(rgb[0]), byte(rgb[1]), byte(rgb[2])), describe(colour).constData());
    }

    void followsTheApplicationPaletteAndTheTheme()
    {
        // The application palette is shared by later tests, so it is kept here and put back at the
        // end.
        const QPalette original = QApplication::palette();
        QApplication::setPalette(lightPalette());
        ThemedBackground canvas(ThemedBackground::Kind::canvas);
        canvas.resize(60, 40);
        canvas.show();
        QVERIFY(near(sampled(canvas), byte(0.972), byte(0.953), byte(0.929)));

        // A theme change must show in the very next grab, without the event loop running in
        // between.
        canvas.setTheme(AppTheme::Obsidian);
        QVERIFY(near(sampled(canvas), byte(0.965), byte(0.957), byte(0.973)));

        // The desktop switching to dark reaches the widget as a palette change.
        QApplication::setPalette(darkPalette());
        // The change reaches widgets as a posted event.
        QTRY_VERIFY2(near(sampled(canvas), 32, 32, 32), describe(sampled(canvas)).constData());

        // The 32 expected above is 0.125 as a byte, Obsidian's dark canvas. Back on Coral the dark
        // variant must stay in force: 31, 29, 27, which differs from Obsidian by more than the
        // tolerance in green and blue.
        canvas.setTheme(AppTheme::Coral);
        QVERIFY(near(sampled(canvas), byte(0.122), byte(0.114), byte(0.106)));
        QApplication::setPalette(original);
    }

    void appearanceComesFromTheWindowColour_data()
    {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<ViewStyle::Scheme>("scheme");
        // The greys at 200 and 53 bracket the switch between light and dark; its exact place is
        // left open.
        QTest::newRow("white") << QColor(Qt::white) << ViewStyle::Scheme::light;
        QTest::newRow("light grey") << QColor(200, 200, 200) << ViewStyle::Scheme::light;
        QTest::newRow("dark grey") << QColor(53, 53, 53) << ViewStyle::Scheme::dark;
        QTest::newRow("black") << QColor(Qt::black) << ViewStyle::Scheme::dark;
    }
    void appearanceComesFromTheWindowColour()
    {
        QFETCH(QColor, window);
        QFETCH(ViewStyle::Scheme, scheme);
        // The text is black in every row, so even black on black must count as dark: the window
        // colour alone decides.
        QCOMPARE(ViewStyle::scheme(paletteWithWindow(window, Qt::black)), scheme);
    }

    void foregroundStylesFadeTheTextColour()
    {
        const QPalette light = lightPalette();
        QCOMPARE(ViewStyle::primary(light), QColor(Qt::black));
        // rgb() leaves out the alpha, so this compares the hue while the next line checks the
        // fading.
        QCOMPARE(ViewStyle::secondary(light).rgb(), QColor(Qt::black).rgb());
        QVERIFY(ViewStyle::secondary(light).alphaF() < 1);
        // Only the order of the two alphas is fixed, not their values.
        QVERIFY(ViewStyle::tertiary(light).alphaF() < ViewStyle::secondary(light).alphaF());
        QCOMPARE(ViewStyle::primary(darkPalette()), QColor(Qt::white));
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::ThemeTest)
#include "themetest.moc"
