#pragma once
// The Vault tab of the settings window: the active vault with a switcher between the loaded
// vaults, and the per-vault override of where today's daily note lives, with the path it
// resolves to today. Main thread.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Quorrel {

class VaultSession;
class SettingsStore;

class VaultSettingsTab final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VaultSettingsTab)

public:
    VaultSettingsTab(VaultSession &session, SettingsStore &defaults, QWidget *parent = nullptr);

    // The fields from the selected vault's stored override: the toggle is on exactly when
    // neither key holds text. Without a selected vault the fields keep what they hold.
    void loadOverride();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *activeVaultSection();
    QWidget *dailyNoteSection();
    void showActiveVault();
    void showToday();
    void showOverrideFields();
    void switchVault(const QString &id);
    void useObsidianConfigChanged(bool on);
    void saveOverride();

    VaultSession &m_session;
    SettingsStore &m_defaults;
    QLabel *m_noVault = nullptr;
    QWidget *m_vaultRow = nullptr;
    QLabel *m_vaultName = nullptr;
    QLabel *m_vaultPath = nullptr;
    QWidget *m_switchRow = nullptr;
    QComboBox *m_switchPicker = nullptr;
    QCheckBox *m_useObsidianConfig = nullptr;
    QWidget *m_overrideFields = nullptr;
    QLineEdit *m_folder = nullptr;
    QLineEdit *m_format = nullptr;
    QPushButton *m_save = nullptr;
    QWidget *m_todayRow = nullptr;
    QLabel *m_today = nullptr;
};

} // namespace Quorrel
