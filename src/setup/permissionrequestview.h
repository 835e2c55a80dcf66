#pragma once
// The "Permissions Required" sheet: step 1 grants Obsidian's configuration folder, step 2 each
// known vault folder not granted yet, and the footer continues or skips. Holds no state: every
// part is drawn again from the application state whenever it changes. Main thread.

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace Quorrel {

class Appearance;
class VaultSession;

class PermissionRequestView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionRequestView)

public:
    // What the sheet shows under step 1, and which footer.
    enum class StepTwo { Nothing, Summary, VaultRows };
    struct Layout {
        StepTwo stepTwo = StepTwo::Nothing;
        // "Continue"; otherwise the caption and "Skip for Now".
        bool showsContinue = false;
        bool operator==(const Layout &) const = default;
    };
    // Vault rows whenever some vault needs a grant (once the configuration is granted), the
    // summary when none does and some vault is loaded; "Continue" once the configuration is
    // granted and a vault is loaded, whatever still needs a grant.
    static Layout layoutFor(
        bool needsConfigPermission, qsizetype vaultCount, qsizetype vaultsNeedingPermissionCount);

    PermissionRequestView(VaultSession &session, Appearance &appearance, QWidget *parent = nullptr);

private:
    void redraw();
    QWidget *makeSteps(StepTwo stepTwo);
    QWidget *makeFooter(bool showsContinue);
    void grantConfigAccess();
    void dismissSheet();

    VaultSession &m_session;
    Appearance &m_appearance;
    QLabel *m_headerIcon = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_steps = nullptr;
    QWidget *m_footer = nullptr;
};

} // namespace Quorrel
