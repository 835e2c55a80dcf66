#pragma once
// The one place for the fonts and the foreground and named colours the views draw with,
// derived from the widget's palette so light and dark follow the desktop. Main thread.

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace Quorrel {

class ViewStyle final {
public:
    ViewStyle() = delete;

    // Qt 6.4 has no colour-scheme hint: a window colour darker than mid-grey means dark.
    enum class Scheme : quint8 { light, dark };
    static Scheme scheme(const QPalette &palette);

    // Sizes are device-independent pixels, the unit every view measure is given in.
    // A rounded face is used when one is installed, else the system family.
    static QFont font(qreal size, QFont::Weight weight = QFont::Normal, bool rounded = false);
    static QFont roundedFont(qreal size, QFont::Weight weight = QFont::Normal)
    {
        return font(size, weight, true);
    }

    // The hierarchical foreground styles: full, secondary and tertiary strength of the text
    // colour.
    static QColor primary(const QPalette &palette);
    static QColor secondary(const QPalette &palette);
    static QColor tertiary(const QPalette &palette);
    // The faint line between grouped rows, not the full-strength text colour.
    static QColor separator(const QPalette &palette);

    enum class Named : quint8 { red, blue, orange, purple, yellow, green };
    static QColor named(Named colour, Scheme scheme);
    static QColor named(Named colour, const QPalette &palette)
    {
        return named(colour, scheme(palette));
    }

    static QColor withOpacity(QColor colour, qreal opacity);
    // The colour as a style-sheet value, opacity included: "rgba(r, g, b, a)".
    static QString cssColor(const QColor &colour);
    // Sets the widget's text colour (window text and text roles) to `colour`.
    static void setForeground(QWidget *widget, const QColor &colour);
    // A text field drawn straight on the window's surface: its text in the primary colour and
    // its placeholder faded only as far as keeps it readable (4.5:1) in light and dark. Some
    // desktop palettes leave the placeholder dark on a dark surface.
    static void setFieldForeground(QWidget *field, const QPalette &surface);
};

} // namespace Quorrel
