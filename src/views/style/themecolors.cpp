/*
 * Picks fixed colours by theme and appearance. The backgrounds test for Obsidian alone, so any
 * other theme gets the Coral colours there.
 */
#include "views/style/themecolors.h"

namespace Quorrel {

QColor ThemeColors::accent(AppTheme theme)
{
    // Without a default case, a compiler that checks enum switches can point out a theme that has
    // none here.
    switch (theme) {
    case AppTheme::Obsidian:
        return QColor::fromRgbF(0.537f, 0.337f, 0.859f);
    case AppTheme::Coral:
        break;
    }
    // Channels run from 0 to 1: these are about 237, 110 and 92 of 255.
    return QColor::fromRgbF(0.929f, 0.431f, 0.361f);
}

QColor ThemeColors::canvasColor(AppTheme theme, ViewStyle::Scheme scheme)
{
    const bool dark = scheme == ViewStyle::Scheme::dark;
    if (theme == AppTheme::Obsidian)
        return dark ? QColor::fromRgbF(0.125f, 0.125f, 0.125f)
                    : QColor::fromRgbF(0.965f, 0.957f, 0.973f);
    return dark ? QColor::fromRgbF(0.122f, 0.114f, 0.106f)
                : QColor::fromRgbF(0.972f, 0.953f, 0.929f);
}

QColor ThemeColors::sidebarColor(AppTheme theme, ViewStyle::Scheme scheme)
{
    const bool dark = scheme == ViewStyle::Scheme::dark;
    if (theme == AppTheme::Obsidian)
        return dark ? QColor::fromRgbF(0.09f, 0.09f, 0.094f)
                    : QColor::fromRgbF(0.937f, 0.929f, 0.957f);
    return dark ? QColor::fromRgbF(0.09f, 0.082f, 0.075f)
                : QColor::fromRgbF(0.953f, 0.929f, 0.902f);
}

} // namespace Quorrel
