/*
 * Converts the theme to and from the lowercase names it is stored under; hashing goes through the
 * same names, so equal themes give equal hashes.
 */
#include "app/apptheme.h"

#include <QHashFunctions>

using namespace Qt::StringLiterals;

namespace Quorrel {

QString appThemeRawValue(AppTheme theme)
{
    return theme == AppTheme::Obsidian ? u"obsidian"_s : u"coral"_s;
}

std::optional<AppTheme> appThemeFromRawValue(QStringView rawValue)
{
    if (rawValue == u"coral")
        return AppTheme::Coral;
    if (rawValue == u"obsidian")
        return AppTheme::Obsidian;
    return std::nullopt;
}

size_t qHash(AppTheme theme, size_t seed)
{
    return qHash(appThemeRawValue(theme), seed);
}

} // namespace Quorrel
