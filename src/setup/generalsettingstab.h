#pragma once
// The General tab of the settings window: theme, how task details open, task detection and the
// global filter tag, the quick-add shortcut, the way to the desktop's notification settings,
// desktop search, and the version line whose seventh tap shows the developer options. Main
// thread.

#include <optional>

#include <QString>
#include <QStringView>
#include <QWidget>

#include "model/parsersettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace Quorrel {

class Appearance;
class EditPipeline;
class HotkeyService;
class NotificationSettingsOpener;
class SettingsStore;
class VaultSession;

class GeneralSettingsTab final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeneralSettingsTab)

public:
    static constexpr QStringView detailModeKey = u"qrl.detailMode";
    static constexpr QStringView devUnlockedKey = u"qrl.devUnlocked";
    // Taps on the version line that switch the developer options.
    static constexpr int tapsToToggle = 7;

    // Without `hotkeys` (no global shortcuts in this process) the quick-add row has no recorder.
    // The desktop-search section is there only when the session has a desktop-search index.
    GeneralSettingsTab(VaultSession &session, EditPipeline &edits, Appearance &appearance,
        SettingsStore &defaults, HotkeyService *hotkeys,
        NotificationSettingsOpener &notificationSettings, QWidget *parent = nullptr);

    // "Quorrel <version> (<build>)", a dash for a value that is missing or empty.
    static QString versionLine(
        const std::optional<QString> &version, const std::optional<QString> &build);
    // The hint after `taps` taps: the taps left while at most three are, else nothing.
    static QString tapHint(int taps, bool devUnlocked);
    // The version and build number this program was built as.
    static QString builtVersionLine();

    // One tap on the version line.
    void tapVersion();

    // The filter tag for what the field holds: spaces and tabs trimmed from both ends first,
    // then every "#" removed, so "# work" keeps its inner space; nothing left means no tag.
    static std::optional<QString> filterTagFromField(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *themeSection();
    QWidget *detailsSection();
    QWidget *detectionSection();
    QWidget *quickAddSection(HotkeyService *hotkeys);
    QWidget *notificationsSection();
    QWidget *desktopSearchSection();
    QWidget *demoSection();
    QWidget *versionSection();

    void showTheme();
    void showParserSettings();
    // Every write re-indexes the selected vault, also one that changes nothing.
    void setDetectionFlag(bool ParserSettings::*flag, bool value);
    void reselectVault();
    bool isDevUnlocked() const;
    void showDeveloperOptions();
    // The demo toggle's action, after its new value is stored.
    void switchDemoMode(bool on);

    VaultSession &m_session;
    EditPipeline &m_edits;
    Appearance &m_appearance;
    SettingsStore &m_defaults;
    NotificationSettingsOpener &m_notificationSettings;
    QComboBox *m_themePicker = nullptr;
    QCheckBox *m_alternateBullets = nullptr;
    QCheckBox *m_todoTagged = nullptr;
    QLineEdit *m_filterTag = nullptr;
    QWidget *m_demoSection = nullptr;
    QCheckBox *m_demoToggle = nullptr;
    QLabel *m_tapHint = nullptr;
    int m_versionTaps = 0;
};

} // namespace Quorrel
