#pragma once
// The colour theme the windows are drawn in: read from the settings when made, stored on every
// assignment and published through themeChanged. Main thread.

#include <QObject>
#include <QStringView>

#include "app/apptheme.h"

namespace Quorrel {

class SettingsStore;

class Appearance final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Appearance)

    Q_PROPERTY(Quorrel::AppTheme theme READ theme WRITE setTheme NOTIFY themeChanged)

public:
    static constexpr QStringView themeKey = u"qrl.theme";

    // Reads the stored theme: coral unless "obsidian" is stored; never writes the key.
    explicit Appearance(SettingsStore &defaults, QObject *parent = nullptr);

    AppTheme theme() const { return m_theme; }
    // Stores the raw value under "qrl.theme" on every call, also for the current theme.
    void setTheme(AppTheme theme);

Q_SIGNALS:
    void themeChanged();

private:
    SettingsStore &m_defaults;
    AppTheme m_theme = AppTheme::Coral;
};

} // namespace Quorrel
