/*
 * Loads the theme once at construction; afterwards an assignment goes to the settings store first
 * and then to the published member.
 */
#include "app/appearance.h"

#include "app/publishedfield.h"
#include "platform/files/settingsstore.h"
#include "platform/logging/log.h"

namespace Quorrel {

Appearance::Appearance(SettingsStore &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    const QString key = themeKey.toString();
    // A missing key passes silently; only a key that is present but yields no string is logged.
    if (m_defaults.contains(key) && !m_defaults.string(key))
        Log(u"AppState").error(u"The stored theme is not a text; using the coral theme");
    m_theme = appThemeFromRawValue(m_defaults.string(key).value_or(QString())) == AppTheme::Obsidian
        ? AppTheme::Obsidian
        : AppTheme::Coral;
}

void Appearance::setTheme(AppTheme theme)
{
    // Stored before it is published, so a slot on themeChanged that reads the settings finds the
    // new value.
    m_defaults.setString(themeKey.toString(), appThemeRawValue(theme));
    assignPublished(this, m_theme, theme, &Appearance::themeChanged);
}

} // namespace Quorrel
