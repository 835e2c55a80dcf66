/*
 * Derives the widgets' fonts and colours from the system font and the palette handed in. The
 * weaker text colours are primary() at a lower alpha, and scheme() chooses between dark and light
 * values by the lightness of the window colour. Colours are worked out anew on each call, so a
 * caller must ask again after the palette changes.
 */
#include "views/viewstyle.h"

#include <QFontDatabase>
#include <QStringList>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

QString roundedFamily()
{
    // Searched once, on the first call, and kept from then on. The first candidate that is
    // installed wins; an empty name means none is, and font() then stays with the system family.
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

} // namespace

ViewStyle::Scheme ViewStyle::scheme(const QPalette &palette)
{
    // A lightness of exactly 0.5 counts as light.
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? Scheme::dark : Scheme::light;
}

QFont ViewStyle::font(qreal size, QFont::Weight weight, bool rounded)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (rounded && !roundedFamily().isEmpty())
        font.setFamily(roundedFamily());
    // A pixel size must be above zero: 0.3 rounds to 0 and is raised to 1.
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
    return withOpacity(primary(palette), scheme(palette) == Scheme::dark ? 0.55 : 0.5);
}

QColor ViewStyle::tertiary(const QPalette &palette)
{
    return withOpacity(primary(palette), scheme(palette) == Scheme::dark ? 0.25 : 0.26);
}

QColor ViewStyle::separator(const QPalette &palette)
{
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
    // Reached only by a value outside the enumeration, which gets an invalid colour.
    return {};
}

QColor ViewStyle::withOpacity(QColor colour, qreal opacity)
{
    // Scales the alpha the colour already has: 0.5 at an opacity of 0.5 becomes 0.25.
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

QString ViewStyle::cssColor(const QColor &colour)
{
    // Each arg() fills the lowest marker left, so the order of the calls matters; opaque red gives
    // "rgba(255, 0, 0, 1)".
    return u"rgba(%1, %2, %3, %4)"_s.arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF());
}

void ViewStyle::setFieldForeground(QWidget *field, const QPalette &surface)
{
    QPalette palette = field->palette();
    // The colours come from the surface the field lies on, not from the field's own palette, whose
    // other roles stay as they are.
    palette.setColor(QPalette::Text, primary(surface));
    palette.setColor(QPalette::PlaceholderText, withOpacity(primary(surface), 0.62));
    field->setPalette(palette);
}

void ViewStyle::setForeground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

} // namespace Quorrel
