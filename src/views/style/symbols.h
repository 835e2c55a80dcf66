#pragma once
// The symbol names the views ask for ("sun.max.fill", "tray.fill", ...) mapped to icons:
// a symbolic freedesktop theme icon where one fits, else Quorrel's own drawing, always
// tinted with the caller's colour. Main thread.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QStringList>

namespace Quorrel {

class Symbols final {
public:
    Symbols() = delete;

    // Every name with a drawing of our own, so every name resolves without an icon theme.
    static QStringList names();
    // The freedesktop icon-theme name used in place of our drawing, or empty.
    static QString themeIconName(const QString &name);
    static bool isKnown(const QString &name);

    // An icon of any size, one colour throughout. An unknown name is logged once and gives
    // a null icon.
    static QIcon icon(const QString &name, const QColor &tint);
    // The same drawing at `size` device-independent pixels; cached. Null for an unknown name.
    static QPixmap pixmap(
        const QString &name, const QColor &tint, const QSize &size, qreal devicePixelRatio = 1);
};

} // namespace Quorrel
