#include "setup/permissionrequestview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/appearance.h"
#include "app/vaultsession.h"
#include "setup/permissionsteprow.h"
#include "setup/setupstyle.h"
#include "vault/access/folderaccessmanager.h"
#include "views/style/symbols.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

PermissionRequestView::Layout PermissionRequestView::layoutFor(
    bool needsConfigPermission, qsizetype vaultCount, qsizetype vaultsNeedingPermissionCount)
{
    Layout layout;
    if (!needsConfigPermission) {
        if (vaultsNeedingPermissionCount > 0)
            layout.stepTwo = StepTwo::VaultRows;
        else if (vaultCount > 0)
            layout.stepTwo = StepTwo::Summary;
    }
    layout.showsContinue = !needsConfigPermission && vaultCount > 0;
    return layout;
}

PermissionRequestView::PermissionRequestView(
    VaultSession &session, Appearance &appearance, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_appearance(appearance)
{
    setObjectName(u"permissionRequestView"_s);
    setWindowTitle(u"Permissions Required"_s);
    setFixedSize(400, 500);
    setAutoFillBackground(true);

    m_headerIcon = new QLabel(this);
    m_headerIcon->setObjectName(u"permissionHeaderIcon"_s);
    m_headerIcon->setAlignment(Qt::AlignCenter);
    auto *title = SetupStyle::plainLabel(u"Permissions Required"_s, this);
    title->setObjectName(u"permissionTitle"_s);
    SetupStyle::setSize(title, SetupStyle::title2Size, true);
    title->setAlignment(Qt::AlignCenter);
    auto *lead = SetupStyle::plainLabel(u"Quorrel needs access to your Obsidian configuration "
                                        u"and vault folders to read your tasks."_s,
        this);
    SetupStyle::setSize(lead, SetupStyle::bodySize);
    SetupStyle::setSecondary(lead);
    lead->setAlignment(Qt::AlignCenter);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(20, 20, 20, 0);
    header->setSpacing(8);
    header->addWidget(m_headerIcon);
    header->addWidget(title);
    header->addWidget(lead);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 20);
    m_layout->setSpacing(20);
    m_layout->addLayout(header);
    m_layout->addWidget(SetupStyle::divider(this));

    redraw();
    connect(&m_session, &VaultSession::needsObsidianConfigPermissionChanged, this,
        &PermissionRequestView::redraw);
    connect(&m_session, &VaultSession::vaultsChanged, this, &PermissionRequestView::redraw);
    connect(&m_session, &VaultSession::vaultsNeedingPermissionChanged, this,
        &PermissionRequestView::redraw);
    connect(&m_appearance, &Appearance::themeChanged, this, &PermissionRequestView::redraw);
}

void PermissionRequestView::redraw()
{
    m_headerIcon->setPixmap(Symbols::pixmap(u"folder.badge.gearshape"_s,
        SetupStyle::accent(m_appearance), QSize(48, 48), devicePixelRatioF()));
    // The old parts go later: a grant button of theirs may be what changed the state.
    for (QWidget *old : { m_steps, m_footer }) {
        if (old) {
            old->hide();
            m_layout->removeWidget(old);
            old->deleteLater();
        }
    }
    const Layout layout = layoutFor(m_session.needsObsidianConfigPermission(),
        m_session.vaults().size(), m_session.vaultsNeedingPermission().size());
    m_steps = makeSteps(layout.stepTwo);
    m_footer = makeFooter(layout.showsContinue);
    m_layout->insertWidget(2, m_steps);
    m_layout->insertWidget(3, m_footer, 1, Qt::AlignBottom);
}

QWidget *PermissionRequestView::makeSteps(StepTwo stepTwo)
{
    auto *steps = new QWidget(this);
    steps->setObjectName(u"permissionSteps"_s);
    auto *layout = new QVBoxLayout(steps);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(16);

    const QString configFolder = SetupStyle::displayPath(m_session.configFolderForPrompt());
    layout->addWidget(new PermissionStepRow(
        m_appearance, 1, u"Obsidian Configuration"_s,
        u"Select the 'obsidian' folder in your configuration folder"_s, configFolder,
        !m_session.needsObsidianConfigPermission(), [this] { grantConfigAccess(); }, steps));

    if (stepTwo == StepTwo::VaultRows) {
        for (const VaultPermissionEntry &entry : m_session.vaultsNeedingPermission()) {
            auto *row = new PermissionStepRow(
                m_appearance, 2, u"Vault: "_s + entry.name, u"Grant access to this vault folder"_s,
                entry.path.toLocalFile(), false,
                [this, entry] { m_session.completeVaultAccessGrant(entry); }, steps);
            row->setProperty("vaultId", entry.id);
            layout->addWidget(row);
        }
    } else if (stepTwo == StepTwo::Summary) {
        auto *summary = new QWidget(steps);
        summary->setObjectName(u"vaultSummary"_s);
        auto *row = new QHBoxLayout(summary);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(12);
        // The badge of a completed step.
        auto *mark = new QLabel(summary);
        mark->setPixmap(
            PermissionStepRow::badgePixmap(2, true, SetupStyle::green(this), devicePixelRatioF()));
        row->addWidget(mark, 0, Qt::AlignVCenter);
        row->addLayout(SetupStyle::rowTexts(u"Vault Access"_s, {},
                           QString::number(m_session.vaults().size()) + u" vault(s) accessible"_s,
                           u"vaultSummaryCount"_s, summary),
            1);
        layout->addWidget(summary);
    }
    return steps;
}

QWidget *PermissionRequestView::makeFooter(bool showsContinue)
{
    auto *footer = new QWidget(this);
    footer->setObjectName(u"permissionFooter"_s);
    auto *layout = new QVBoxLayout(footer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    if (showsContinue) {
        auto *button = new QPushButton(u"Continue"_s, footer);
        button->setObjectName(u"continueButton"_s);
        button->setDefault(true);
        button->setMinimumWidth(140);
        connect(button, &QPushButton::clicked, this, &PermissionRequestView::dismissSheet);
        layout->addWidget(button, 0, Qt::AlignHCenter);
    } else {
        QLabel *note
            = SetupStyle::caption(u"You can also grant permissions later from Settings"_s, footer);
        note->setObjectName(u"skipCaption"_s);
        note->setAlignment(Qt::AlignCenter);
        auto *button = new QPushButton(u"Skip for Now"_s, footer);
        button->setObjectName(u"skipButton"_s);
        button->setFlat(true);
        SetupStyle::setSecondary(button);
        connect(button, &QPushButton::clicked, this, &PermissionRequestView::dismissSheet);
        layout->addWidget(note);
        layout->addWidget(button, 0, Qt::AlignHCenter);
    }
    return footer;
}

void PermissionRequestView::grantConfigAccess()
{
    m_session.grantConfigAccess();
}

void PermissionRequestView::dismissSheet()
{
    // The sheet that hosts the view closes as the request goes off.
    m_session.setShowPermissionSheet(false);
}

} // namespace Quorrel
