#pragma once
// The first-run walk-through shown in a sheet over the main window while "qrl.firstRunComplete"
// is off: welcome, folder access, the choice of vault, task detection, where quick add writes,
// and done. It grants and resolves nothing itself: every step is drawn again from the
// application state whenever that changes. Main thread.

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QStringView>
#include <QWidget>

#include "vault/obsidian/dailynoteresolver.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Quorrel {

class Appearance;
class HotkeyService;
class SettingsStore;
class VaultSession;

class OnboardingView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingView)

public:
    static constexpr QStringView firstRunCompleteKey = u"qrl.firstRunComplete";

    enum class Step { Welcome = 0, Permissions, Vault, Detection, DailyNote, Done };
    // Every step in order; one progress dot each.
    static constexpr Step allSteps[] = { Step::Welcome, Step::Permissions, Step::Vault,
        Step::Detection, Step::DailyNote, Step::Done };
    // None for a number that is no step.
    static std::optional<Step> stepFromRawValue(int rawValue);
    static QString title(Step step);
    static QString primaryButtonTitle(Step step);

    // What the permissions box shows under the configuration row.
    enum class PermissionsContent { Nothing, Summary, VaultRows };
    // Vault rows whenever some vault needs a grant, even with the configuration still missing;
    // else the summary once the configuration is granted.
    static PermissionsContent permissionsContent(
        bool needsConfigPermission, qsizetype vaultsNeedingPermissionCount);

    // Where today's daily note comes from, as the daily-note step says it.
    struct OriginLine {
        QString symbol;
        bool green = false;
        QString text;
        bool operator==(const OriginLine &) const = default;
    };
    static OriginLine originLine(DailyNoteResolver::Source::Origin origin);

    // `hotkeys` (may be null) names the quick-add shortcut in the texts; the default otherwise.
    OnboardingView(VaultSession &session, Appearance &appearance, SettingsStore &defaults,
        HotkeyService *hotkeys, QWidget *parent = nullptr);

    // False while the key is absent or not a flag.
    static bool isFirstRunComplete(const SettingsStore &defaults);

    Step step() const { return m_step; }

    // The footer's actions.
    void goBack();
    // Leaving the detection step stores its choice, replacing the whole detection settings.
    void advance();
    // Stores the first run as complete, which ends the sheet.
    void finish();

private:
    void redraw();
    QWidget *makeStep();
    QWidget *makeWelcome();
    QWidget *makePermissions();
    QWidget *makeVault();
    QWidget *makeDetection();
    QWidget *makeDailyNote();
    QWidget *makeDone();
    QWidget *permissionRow(const QString &title, const QString &description, bool granted,
        const QString &objectName, std::function<void()> grant, QWidget *parent);
    QWidget *vaultRow(const Vault &vault, QWidget *parent);
    void grantConfigAccess();
    void chooseFolder();
    // The quick-add shortcut as the desktop writes it.
    QString quickAddText() const;
    QString configFilePath() const;

    VaultSession &m_session;
    Appearance &m_appearance;
    SettingsStore &m_defaults;
    HotkeyService *m_hotkeys;
    Step m_step = Step::Welcome;
    bool m_detectionAllowAlternates = false;
    bool m_detectionIncludeTodoTags = false;

    QLabel *m_title = nullptr;
    QList<QLabel *> m_dots;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_primary = nullptr;
};

} // namespace Quorrel
