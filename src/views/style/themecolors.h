#pragma once
// The colours a theme decides: its accent, and the canvas and sidebar backgrounds for the
// light and the dark appearance. Pure functions; any thread.

#include <QColor>

#include "app/apptheme.h"
#include "views/style/viewstyle.h"

namespace Quorrel {

class ThemeColors final {
public:
    ThemeColors() = delete;

    static QColor accent(AppTheme theme);
    static QColor canvasColor(AppTheme theme, ViewStyle::Scheme scheme);
    static QColor sidebarColor(AppTheme theme, ViewStyle::Scheme scheme);
};

} // namespace Quorrel
