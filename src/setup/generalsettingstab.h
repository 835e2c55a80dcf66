#pragma once
// The General tab of the settings window: theme, how task details open, task detection and the
// global filter tag, the quick-add shortcut and the way to the desktop's notification settings.
// Main thread.

#include <optional>

#include <QString>
#include <QStringView>
#include <QWidget>

#include "model/parsersettings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace Quorrel {

class AppState;
class HotkeyService;
class NotificationSettingsOpener;
class UserDefaults;

class GeneralSettingsTab final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeneralSettingsTab)

public:
    static constexpr QStringView detailModeKey = u"qrl.detailMode";

    // Without `hotkeys` (no global shortcuts in this process) the quick-add row has no recorder.
    GeneralSettingsTab(AppState &state, UserDefaults &defaults, HotkeyService *hotkeys,
        NotificationSettingsOpener &notificationSettings, QWidget *parent = nullptr);

    // The filter tag for what the field holds: spaces and tabs trimmed from both ends first,
    // then every "#" removed, so "# work" keeps its inner space; nothing left means no tag.
    static std::optional<QString> filterTagFromField(const QString &text);

private:
    QWidget *themeSection();
    QWidget *detailsSection();
    QWidget *detectionSection();
    QWidget *quickAddSection(HotkeyService *hotkeys);
    QWidget *notificationsSection();

    void showTheme();
    void showParserSettings();
    // Every write re-indexes the selected vault, also one that changes nothing.
    void setDetectionFlag(bool ParserSettings::*flag, bool value);
    void reselectVault();

    AppState &m_state;
    UserDefaults &m_defaults;
    NotificationSettingsOpener &m_notificationSettings;
    QComboBox *m_themePicker = nullptr;
    QCheckBox *m_alternateBullets = nullptr;
    QCheckBox *m_todoTagged = nullptr;
    QLineEdit *m_filterTag = nullptr;
};

} // namespace Quorrel
