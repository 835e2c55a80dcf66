/*
 * Derives the views' fonts and colours from the system font and a palette. The text styles are one
 * colour, the palette's window text, at different opacities; the secondary and tertiary ones are
 * raised until they read well on the palette's backgrounds. Light or dark is judged from the
 * window colour alone.
 */
#include "views/style/viewstyle.h"

#include <algorithm>
#include <cmath>

#include <QFontDatabase>
#include <QStringList>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// The first installed candidate wins; if there is none the name is empty and font() keeps the
// system's family. The search runs once, so a font installed later is not noticed until a restart.
QString roundedFamily()
{
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const QString &candidate :
            { u"Nunito"_s, u"Varela Round"_s, u"M PLUS Rounded 1c"_s }) {
            if (families.contains(candidate))
                return candidate;
        }
        return QString();
    }();
    return family;
}

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor &colour)
{
    const auto channel
        = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
        + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black and
    // white give 1.05 / 0.05 = 21, equal colours 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor &colour, qreal opacity, const QColor &surface)
{
    // The result is opaque, as the contrast formula needs: black at 0.5 over white becomes
    // mid-grey.
    const auto mix
        = [opacity](qreal top, qreal bottom) { return top * opacity + bottom * (1 - opacity); };
    return QColor::fromRgbF(float(mix(colour.redF(), surface.redF())),
        float(mix(colour.greenF(), surface.greenF())), float(mix(colour.blueF(), surface.blueF())));
}

// The faded text styles keep their look where they can, but never fall below the 4.5:1 that
// small text needs on the window or on a list's base (a little above, for the themed canvas).
qreal readableOpacity(const QPalette &palette, qreal opacity)
{
    const QColor text = ViewStyle::primary(palette);
    const auto reads = [&](qreal alpha) {
        for (const auto role : { QPalette::Window, QPalette::Base }) {
            if (contrast(over(text, alpha, palette.color(role)), palette.color(role)) < 4.7)
                return false;
        }
        return true;
    };
    // Black on white starting at 0.26 climbs to about 0.55, the first step that reaches 4.7. The
    // cap at 1 ends the loop even for a palette whose full-strength text falls short.
    while (opacity < 1 && !reads(opacity))
        opacity = std::min<qreal>(1, opacity + 0.01);
    return opacity;
}

qreal tertiaryOpacity(const QPalette &palette)
{
    return readableOpacity(
        palette, ViewStyle::scheme(palette) == ViewStyle::Scheme::dark ? 0.25 : 0.26);
}

} // namespace

ViewStyle::Scheme ViewStyle::scheme(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? Scheme::dark : Scheme::light;
}

QFont ViewStyle::font(qreal size, QFont::Weight weight, bool rounded)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (rounded && !roundedFamily().isEmpty())
        font.setFamily(roundedFamily());
    // Qt refuses a pixel size below 1, so a size that rounds to 0 is raised.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(weight);
    return font;
}

QColor ViewStyle::primary(const QPalette &palette)
{
    return palette.color(QPalette::WindowText);
}

QColor ViewStyle::secondary(const QPalette &palette)
{
    // Where the floor lifts the tertiary style, the secondary stays a step stronger.
    const qreal own = readableOpacity(palette, scheme(palette) == Scheme::dark ? 0.55 : 0.5);
    // For black on white both styles climb to about 0.55, and the added 0.1 sets the secondary at
    // 0.65.
    return withOpacity(
        primary(palette), std::min<qreal>(1, std::max(own, tertiaryOpacity(palette) + 0.1)));
}

QColor ViewStyle::tertiary(const QPalette &palette)
{
    return withOpacity(primary(palette), tertiaryOpacity(palette));
}

QColor ViewStyle::separator(const QPalette &palette)
{
    // A line is not text, so no contrast floor applies.
    return withOpacity(primary(palette), 0.1);
}

QColor ViewStyle::named(Named colour, Scheme scheme)
{
    const bool dark = scheme == Scheme::dark;
    switch (colour) {
    case Named::red:
        return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    case Named::blue:
        return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    case Named::orange:
        return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case Named::purple:
        return dark ? QColor(191, 90, 242) : QColor(175, 82, 222);
    case Named::yellow:
        return dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
    case Named::green:
        return dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
    }
    // Reached only by a value outside the enum; the colour is then invalid.
    return {};
}

QColor ViewStyle::withOpacity(QColor colour, qreal opacity)
{
    // Scales the alpha the colour already has: 0.5 at an opacity of 0.4 becomes 0.2.
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

QString ViewStyle::cssColor(const QColor &colour)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF());
}

void ViewStyle::setFieldForeground(QWidget *field, const QPalette &surface)
{
    QPalette palette = field->palette();
    // The colours come from the surface around the field, not from the field's own palette, whose
    // other roles stay as they were.
    palette.setColor(QPalette::Text, primary(surface));
    palette.setColor(QPalette::PlaceholderText, withOpacity(primary(surface), 0.62));
    field->setPalette(palette);
}

void ViewStyle::setForeground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    // Both roles are set because labels draw with WindowText and text fields with Text.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

} // namespace Quorrel
