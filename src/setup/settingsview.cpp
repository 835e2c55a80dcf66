#include "setup/settingsview.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "setup/generalsettingstab.h"
#include "setup/vaultsettingstab.h"
#include "views/style/symbols.h"
#include "views/style/viewstyle.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

SettingsView::SettingsView(VaultSession &session, EditPipeline &edits, Appearance &appearance,
    SettingsStore &defaults, HotkeyService *hotkeys,
    NotificationSettingsOpener &notificationSettings, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"settingsView"_s);
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(u"settingsTabs"_s);
    const QColor tint = ViewStyle::primary(palette());
    auto *general = new GeneralSettingsTab(
        session, edits, appearance, defaults, hotkeys, notificationSettings);
    // Every tab has the same size, so the window keeps its size when switching.
    general->setFixedSize(460, 360);
    tabs->addTab(general, Symbols::icon(u"gear"_s, tint), u"General"_s);
    auto *vault = new VaultSettingsTab(session, defaults);
    vault->setFixedSize(460, 360);
    tabs->addTab(vault, Symbols::icon(u"folder"_s, tint), u"Vault"_s);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(tabs);
}

} // namespace Quorrel
