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
#include "shell/firstpaintwaiter.h"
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
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppLifecycle::flushAtQuit);
    m_quitSignals = std::make_unique<QuitSignals>();
    // Asking the desktop for its tray and putting the icon up need not hold the first frame.
    if (m_services.firstWindow) {
        m_trayAfterFirstFrame
            = std::make_unique<FirstPaintWaiter>(m_services.firstWindow, [this] { putUpTray(); });
    } else {
        putUpTray();
    }
    setUpAtLaunch();
}

void AppLifecycle::putUpTray()
{
    // The tray, the global shortcut and `quorrel --quick-add` stay available without a window.
    // Without a tray nothing the user sees could reach the process any more, so it ends with its
    // last window, unless it was started to run in the background.
    const bool tray = m_services.trayAvailable ? m_services.trayAvailable()
                                               : QSystemTrayIcon::isSystemTrayAvailable();
    QApplication::setQuitOnLastWindowClosed(!tray && !m_services.background);
    showTrayIcon();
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
    const QIcon icon
        = Symbols::icon(u"checklist"_s, QApplication::palette().color(QPalette::WindowText));
    auto tray = std::make_unique<TrayIcon>(icon, [this]() -> QWidget * {
        auto *form
            = new QuickAddForm(m_services.appState->edits(), m_services.appState->session(), true);
        connect(form, &QuickAddForm::showMainWindowRequested, this, [this] {
            m_trayIcon->popup()->hide();
            reopen();
        });
        return form;
    });
    connect(tray.get(), &TrayIcon::showMainWindowRequested, this, &AppLifecycle::reopen);
    connect(tray.get(), &TrayIcon::quickAddRequested, this, &AppLifecycle::showQuickAddPanel);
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
