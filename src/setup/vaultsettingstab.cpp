/*
 * Builds a settings tab with two boxes, one for the active vault and one for the daily note
 * override, and keeps them in step with the session and the settings store. The constructor
 * creates the widgets once; after that the show methods copy the current state into them. What the
 * user chooses goes the other way, to the session or the store, whose change signals are connected
 * back to the show methods. Text typed into the override fields stays in the widgets until it is
 * saved.
 */
#include "setup/vaultsettingstab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/vaultsession.h"
#include "platform/files/settingsstore.h"
#include "setup/setupstyle.h"
#include "vault/obsidian/dailynoteresolver.h"
#include "views/style/viewstyle.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

VaultSettingsTab::VaultSettingsTab(VaultSession &session, SettingsStore &defaults, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_defaults(defaults)
{
    setObjectName(u"vaultSettingsTab"_s);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(activeVaultSection());
    layout->addWidget(dailyNoteSection());
    layout->addStretch();

    // Both sections must be built by now: these calls use widget pointers that are null until the
    // section methods set them. The stored override is not read here but in showEvent().
    showActiveVault();
    showOverrideFields();
    showToday();
    connect(&m_session, &VaultSession::vaultsChanged, this, &VaultSettingsTab::showActiveVault);
    connect(&m_session, &VaultSession::selectedVaultChanged, this, [this] {
        showActiveVault();
        // A hidden tab can skip the read, since showEvent() loads the override when it appears.
        // vaultsChanged does not reload the fields, so a changed vault list leaves half-typed text
        // alone.
        if (isVisible() || !m_session.selectedVault())
            loadOverride();
        showToday();
    });
    // The Today line shows what is stored, whoever stored it.
    connect(&m_defaults, &SettingsStore::valueChanged, this, &VaultSettingsTab::showToday);
}

QWidget *VaultSettingsTab::activeVaultSection()
{
    auto *box = new QGroupBox(u"Active vault"_s, this);
    auto *layout = new QVBoxLayout(box);
    m_noVault = SetupStyle::plainLabel(u"No vault selected"_s, box);
    m_noVault->setObjectName(u"noVaultLabel"_s);
    SetupStyle::setSecondary(m_noVault);
    layout->addWidget(m_noVault);

    // Shares the box with m_noVault: showActiveVault() shows one of the two and hides the other.
    m_vaultRow = new QWidget(box);
    m_vaultRow->setObjectName(u"activeVaultRow"_s);
    auto *row = new QHBoxLayout(m_vaultRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(SetupStyle::symbol(u"folder"_s, ViewStyle::primary(palette()), 16, m_vaultRow),
        0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_vaultName = SetupStyle::plainLabel(QString(), m_vaultRow);
    m_vaultName->setObjectName(u"activeVaultName"_s);
    SetupStyle::setSize(m_vaultName, SetupStyle::headlineSize, true);
    m_vaultPath = new QLabel(m_vaultRow);
    m_vaultPath->setObjectName(u"activeVaultPath"_s);
    // Without this QLabel guesses the format, and a folder name that looks like HTML would be
    // rendered as such.
    m_vaultPath->setTextFormat(Qt::PlainText);
    SetupStyle::setSize(m_vaultPath, SetupStyle::captionSize);
    SetupStyle::setSecondary(m_vaultPath);
    texts->addWidget(m_vaultName);
    texts->addWidget(m_vaultPath);
    row->addLayout(texts, 1);
    layout->addWidget(m_vaultRow);

    m_switchRow = new QWidget(box);
    auto *switchLayout = new QHBoxLayout(m_switchRow);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    switchLayout->addWidget(new QLabel(u"Switch vault"_s, m_switchRow));
    switchLayout->addStretch();
    m_switchPicker = new QComboBox(m_switchRow);
    m_switchPicker->setObjectName(u"switchVaultPicker"_s);
    m_switchPicker->setMinimumWidth(180);
    // activated fires for the user's choice and not for setCurrentIndex(), so refilling the picker
    // in showActiveVault() cannot switch vaults.
    connect(m_switchPicker, &QComboBox::activated, this,
        [this](int index) { switchVault(m_switchPicker->itemData(index).toString()); });
    switchLayout->addWidget(m_switchPicker);
    layout->addWidget(m_switchRow);
    return box;
}

QWidget *VaultSettingsTab::dailyNoteSection()
{
    auto *box = new QGroupBox(u"Daily note (quick-add target)"_s, this);
    auto *layout = new QVBoxLayout(box);
    m_useObsidianConfig = new QCheckBox(u"Follow Obsidian Daily Notes plugin config"_s, box);
    m_useObsidianConfig->setObjectName(u"useObsidianConfigToggle"_s);
    m_useObsidianConfig->setChecked(true);
    // clicked, unlike toggled, stays silent on setChecked(): loadOverride() can set the box
    // without running the handler that writes to the store.
    connect(m_useObsidianConfig, &QCheckBox::clicked, this,
        &VaultSettingsTab::useObsidianConfigChanged);
    layout->addWidget(m_useObsidianConfig);

    m_overrideFields = new QWidget(box);
    auto *form = new QFormLayout(m_overrideFields);
    form->setContentsMargins(0, 0, 0, 0);
    m_folder = new QLineEdit(m_overrideFields);
    m_folder->setObjectName(u"folderOverrideField"_s);
    m_format = new QLineEdit(m_overrideFields);
    m_format->setObjectName(u"formatOverrideField"_s);
    m_format->setPlaceholderText(u"yyyy-MM-dd"_s);
    form->addRow(u"Folder (relative to vault root)"_s, m_folder);
    form->addRow(u"Filename format"_s, m_format);
    m_save = new QPushButton(u"Save override"_s, m_overrideFields);
    m_save->setObjectName(u"saveOverrideButton"_s);
    // Inside a dialog, an auto-default button would be pressed by Enter in one of the fields.
    m_save->setAutoDefault(false);
    // Spaces count: only an empty field disables it.
    connect(m_format, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_save->setEnabled(!text.isEmpty()); });
    // Matches the empty field by hand, as textChanged has not fired yet.
    m_save->setEnabled(false);
    connect(m_save, &QPushButton::clicked, this, &VaultSettingsTab::saveOverride);
    form->addRow(QString(), m_save);
    layout->addWidget(m_overrideFields);

    m_todayRow = new QWidget(box);
    auto *today = new QHBoxLayout(m_todayRow);
    today->setContentsMargins(0, 0, 0, 0);
    today->addWidget(
        SetupStyle::symbol(u"doc.text"_s, ViewStyle::secondary(palette()), 14, m_todayRow), 0,
        Qt::AlignTop);
    m_today = SetupStyle::plainLabel(QString(), m_todayRow);
    m_today->setObjectName(u"todayPathLabel"_s);
    SetupStyle::setSize(m_today, SetupStyle::captionSize);
    SetupStyle::setSecondary(m_today);
    today->addWidget(m_today, 1);
    layout->addWidget(m_todayRow);
    return box;
}

// Runs on each show, not just the first, so text left unsaved gives way to what is stored.
void VaultSettingsTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    loadOverride();
}

void VaultSettingsTab::showActiveVault()
{
    const std::optional<Vault> &selected = m_session.selectedVault();
    m_noVault->setVisible(!selected);
    m_vaultRow->setVisible(selected.has_value());
    if (selected) {
        m_vaultName->setText(selected->name);
        const QString path = selected->path.toLocalFile();
        // Measured with the label's own font, so the caption size has to be set before this runs.
        // Cutting the middle keeps both the start of the path and the vault's folder readable.
        m_vaultPath->setText(
            QFontMetrics(m_vaultPath->font()).elidedText(path, Qt::ElideMiddle, 380));
        m_vaultPath->setToolTip(path);
    }

    const QList<Vault> &vaults = m_session.vaults();
    m_switchRow->setVisible(vaults.size() >= 2);
    m_switchPicker->clear();
    for (const Vault &vault : vaults)
        m_switchPicker->addItem(vault.name, vault.id);
    // Filling an empty combo box makes its first item current, so the index is always set
    // explicitly. With two vaults and the second selected, it moves from 0 to 1; with none
    // selected, or one that is not in the list, it becomes -1 and the picker shows no choice.
    m_switchPicker->setCurrentIndex(selected ? m_switchPicker->findData(selected->id) : -1);
}

void VaultSettingsTab::showToday()
{
    const std::optional<Vault> &vault = m_session.selectedVault();
    m_todayRow->setVisible(vault.has_value());
    if (!vault)
        return;
    const DailyNoteResolver::Source source = m_session.dailyNoteSource(*vault);
    const DailyNoteResolver::Location today
        = DailyNoteResolver::locateDailyNote(*vault, source, m_session.dateContext());
    // The refusal is used when there is no url, and has to read as the end of the sentence.
    m_today->setText(u"Today: "_s
        + (today.url ? today.url->toLocalFile() : u"no daily note, since "_s + today.refusal));
}

// Has to follow each setChecked() made in code, because that does not reach the clicked handler.
void VaultSettingsTab::showOverrideFields()
{
    m_overrideFields->setVisible(!m_useObsidianConfig->isChecked());
}

void VaultSettingsTab::loadOverride()
{
    const std::optional<Vault> &vault = m_session.selectedVault();
    if (!vault) {
        // Another vault's override must not stay on screen as if it were this state's.
        m_useObsidianConfig->setChecked(true);
        m_folder->clear();
        m_format->clear();
        showOverrideFields();
        return;
    }
    // A value that is not text counts as absent, and stays as it is.
    const std::optional<QString> folder
        = m_defaults.string(DailyNoteResolver::folderOverrideKey(vault->id));
    const std::optional<QString> format
        = m_defaults.string(DailyNoteResolver::formatOverrideKey(vault->id));
    // Presence counts, not content: a format alone turns the toggle off and leaves the folder
    // field empty, and so would a text that is present but empty.
    m_useObsidianConfig->setChecked(!folder && !format);
    m_folder->setText(folder.value_or(QString()));
    // Also sets the Save button through textChanged: enabled for a stored format, disabled when
    // the field becomes empty.
    m_format->setText(format.value_or(QString()));
    showOverrideFields();
}

// Looks the id up in the current list, so one that is no longer there does nothing. The loop ends
// with the selection and never walks on through a list that selecting may have changed.
void VaultSettingsTab::switchVault(const QString &id)
{
    for (const Vault &vault : m_session.vaults()) {
        if (vault.id == id) {
            m_session.selectVault(vault);
            return;
        }
    }
}

void VaultSettingsTab::useObsidianConfigChanged(bool on)
{
    showOverrideFields();
    // Turning it off only shows the fields: nothing is stored until "Save override".
    const std::optional<Vault> &vault = m_session.selectedVault();
    if (!on || !vault)
        return;
    // Turning the toggle on takes effect at once, without Save: both values are passed as absent
    // and the fields emptied, so turning it off again starts from blank fields.
    DailyNoteResolver::setOverride(*vault, std::nullopt, std::nullopt, m_defaults);
    m_folder->clear();
    m_format->clear();
}

// Passes both texts as typed, without trimming. The folder may be empty; the format is not when
// the button is clicked, since an empty one disables it. Without a selected vault nothing is
// stored.
void VaultSettingsTab::saveOverride()
{
    if (const std::optional<Vault> &vault = m_session.selectedVault())
        DailyNoteResolver::setOverride(*vault, m_folder->text(), m_format->text(), m_defaults);
}

} // namespace Quorrel
