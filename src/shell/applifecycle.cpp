#include "shell/applifecycle.h"

#include <QApplication>
#include <QFrame>
#include <QPalette>
#include <QSystemTrayIcon>

#include "app/appstate.h"
#include "app/editpipeline.h"
#include "app/notificationscheduler.h"
#include "app/vaultsession.h"
#include "hotkeys/hotkeyservice.h"
#include "identity/taskidentitystore.h"
#include "platform/logging/log.h"
#include "shell/quitsignals.h"
#include "shell/trayicon.h"
#include "vault/writing/notewritequeue.h"
#include "views/quickadd/quickaddform.h"
#include "views/quickadd/quickaddpanel.h"
#include "views/style/symbols.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

AppLifecycle::AppLifecycle(const Services &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
{
}

AppLifecycle::~AppLifecycle() = default;

void AppLifecycle::install()
{
    // The tray, the global shortcut and `quorrel --quick-add` stay available without a window.
    // Without a tray nothing the user sees could reach the process any more, so it ends with its
    // last window, unless it was started to run in the background.
    const bool tray = m_services.trayAvailable ? m_services.trayAvailable()
                                               : QSystemTrayIcon::isSystemTrayAvailable();
    QApplication::setQuitOnLastWindowClosed(!tray && !m_services.background);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppLifecycle::flushAtQuit);
    m_quitSignals = std::make_unique<QuitSignals>();
    showTrayIcon();
    setUpAtLaunch();
}

void AppLifecycle::setUpAtLaunch()
{
    // Registered by name, so it follows whatever combination is recorded later; the delegate
    // as context drops the handler with it.
    m_services.hotkeys->onKeyUp(HotkeyService::quickAdd().name, this, [this] {
        QMetaObject::invokeMethod(this, &AppLifecycle::showQuickAddPanel, Qt::QueuedConnection);
    });
    m_services.notifications->requestAuthorizationIfNeeded();
}

void AppLifecycle::showQuickAddPanel()
{
    if (!m_quickAddPanel) {
        auto *form
            = new QuickAddForm(m_services.appState->edits(), m_services.appState->session(), false);
        m_quickAddPanel = std::make_unique<QuickAddPanel>(form);
    }
    m_quickAddPanel->present();
}

void AppLifecycle::reopen()
{
    if (m_services.showMainWindow)
        m_services.showMainWindow();
}

QuickAddPanel *AppLifecycle::quickAddPanel() const
{
    return m_quickAddPanel.get();
}

TrayIcon *AppLifecycle::trayIcon() const
{
    return m_trayIcon.get();
}

void AppLifecycle::showTrayIcon()
{
    auto *form
        = new QuickAddForm(m_services.appState->edits(), m_services.appState->session(), true);
    const QIcon icon
        = Symbols::icon(u"checklist"_s, QApplication::palette().color(QPalette::WindowText));
    auto tray = std::make_unique<TrayIcon>(icon, form);
    connect(tray.get(), &TrayIcon::showMainWindowRequested, this, &AppLifecycle::reopen);
    connect(tray.get(), &TrayIcon::quickAddRequested, this, &AppLifecycle::showQuickAddPanel);
    connect(form, &QuickAddForm::showMainWindowRequested, this, [this, popup = tray->popup()] {
        popup->hide();
        reopen();
    });
    tray->show();
    m_trayIcon = std::move(tray);
}

void AppLifecycle::flushAtQuit()
{
    // An edit made just before the quit may still be on the note write queue; the process must
    // not end under it.
    const QStringList dropped
        = m_services.noteWrites->waitForPendingWrites(m_services.quitWriteTimeout);
    for (const QString &note : dropped)
        Log(u"AppDelegate").error(u"Quit before the write of %1 finished; it may be lost", note);
    m_services.identityStore->flushNow();
}

} // namespace Quorrel
