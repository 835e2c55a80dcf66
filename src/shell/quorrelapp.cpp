/*
 * Turns menu commands, window requests and state changes into calls on the application state and
 * the windows. A triggered action runs the slot given to it in connectCommands(); changes in
 * navigation and edits flow back through updateCommandStates(), which enables or greys out undo,
 * redo, back and forward. The list switcher command only sets a condition, and the signal of that
 * change makes the sheet host refresh. The detail and settings windows are made on first opening
 * and then kept, so closing one only hides it.
 */
#include "shell/quorrelapp.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QMessageBox>
#include <QVBoxLayout>

#include "app/appearance.h"
#include "app/appstate.h"
#include "app/editpipeline.h"
#include "app/listnavigation.h"
#include "app/vaultsession.h"
#include "platform/desktop/urlopener.h"
#include "platform/files/apppaths.h"
#include "platform/files/settingsstore.h"
#include "platform/notifications/desktopnotificationsettingsopener.h"
#include "setup/onboardingview.h"
#include "setup/permissionrequestview.h"
#include "setup/settingsview.h"
#include "shell/firstpaintwaiter.h"
#include "shell/menucommands.h"
#include "shell/sheethost.h"
#include "views/detail/taskdetailwindowview.h"
#include "views/sidebar/listswitcheroverlay.h"
#include "views/window/mainwindow.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// Only the minimised bit is cleared, so a window minimised while maximised comes back maximised.
// show() covers a window that was closed, and raise() and activateWindow() one that is open behind
// others.
void bringForward(QWidget *window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

// The box deletes itself when closed, so callers call open() on it, which returns at once, and
// keep no pointer.
QMessageBox *messageBox(QWidget *parent, const QString &objectName, const QString &title,
    const QString &text, const QString &informativeText)
{
    auto *box = new QMessageBox(parent);
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(title);
    box->setText(text);
    box->setInformativeText(informativeText);
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

} // namespace

QUrl QuorrelApp::helpUrl()
{
    return QUrl(u"https://pellwick.com/quorrel/help"_s);
}

QString QuorrelApp::description()
{
    return u"A to-do list over the tasks in the Markdown notes of your Obsidian vaults."_s;
}

void QuorrelApp::describeApplication()
{
    QCoreApplication::setApplicationName(AppPaths::bundleIdentifier());
    // The version set here is what showAbout() reads back. QRL_VERSION has to be a string literal,
    // since QStringLiteral takes nothing else.
    QCoreApplication::setApplicationVersion(QStringLiteral(QRL_VERSION));
    QGuiApplication::setApplicationDisplayName(u"Quorrel"_s);
    // The launcher entry com.pellwick.quorrel.desktop: window grouping, the badge and
    // notifications find the program by it.
    QGuiApplication::setDesktopFileName(AppPaths::bundleIdentifier());
}

QuorrelApp::QuorrelApp(AppState &state, SettingsStore &defaults, UrlOpener &urls, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_defaults(defaults)
    , m_urls(urls)
    , m_notificationSettings(std::make_unique<DesktopNotificationSettingsOpener>())
    , m_mainWindow(std::make_unique<MainWindow>(state, defaults, urls))
{
    // The order counts: the menu bar comes from the main window, the next two steps look actions
    // up in m_commands, and addSheets() needs m_sheets. Both objects are children of this one, so
    // QObject deletes them after the members, the main window included.
    m_commands = new MenuCommands(m_mainWindow->menuBar(), this);
    m_sheets = new SheetHost(m_mainWindow.get(), this);
    connectCommands();
    bindCommandStates();
    addSheets();
    connect(m_mainWindow.get(), &MainWindow::openWindowRequested, this,
        [this](const QString &id) { openWindow(id); });
}

// Members go in reverse order: the first-paint waiter before the main window its callback points
// to, and the settings window before the notification settings opener handed to its view.
QuorrelApp::~QuorrelApp() = default;

void QuorrelApp::show()
{
    // The waiter is set up before show() so that it is in place for the first frame. Sheets come
    // last, when the window they lie over is up.
    buildHiddenPartsAfterFirstFrame();
    m_mainWindow->show();
    m_sheets->refresh();
}

MainWindow *QuorrelApp::mainWindow() const
{
    return m_mainWindow.get();
}

MenuCommands *QuorrelApp::commands() const
{
    return m_commands;
}

SheetHost *QuorrelApp::sheets() const
{
    return m_sheets;
}

QWidget *QuorrelApp::taskDetailWindow() const
{
    return m_taskDetailWindow.get();
}

QDialog *QuorrelApp::settingsWindow() const
{
    return m_settingsWindow.get();
}

void QuorrelApp::openWindow(QStringView id)
{
    if (id == mainWindowId) {
        buildHiddenPartsAfterFirstFrame();
        bringForward(m_mainWindow.get());
        m_sheets->refresh();
        return;
    }
    if (id != taskDetailWindowId)
        return;
    if (!m_taskDetailWindow) {
        m_taskDetailWindow = std::make_unique<QWidget>(nullptr, Qt::Window);
        QWidget *window = m_taskDetailWindow.get();
        window->setObjectName(u"taskDetailWindow"_s);
        window->setWindowTitle(u"Task Details"_s);
        window->setMinimumSize(360, 480);
        window->resize(420, 600);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new TaskDetailWindowView(m_state, m_urls, window));
        // The menu bar's shortcuts work here too, the main window open or not.
        window->addActions(m_commands->actions());
    }
    bringForward(m_taskDetailWindow.get());
}

void QuorrelApp::buildHiddenPartsAfterFirstFrame()
{
    // A waiter that exists means the parts are built or on their way, so closing and reopening the
    // main window does not build them again.
    if (m_hiddenParts)
        return;
    m_hiddenParts = std::make_unique<FirstPaintWaiter>(
        m_mainWindow.get(), [window = m_mainWindow.get()] { window->buildHiddenParts(); });
}

// The pointer is read when a view is built. The settings window is built once, so a service set
// after its first opening does not reach it, while onboarding takes the pointer held at each
// showing.
void QuorrelApp::setHotkeyService(HotkeyService *hotkeys)
{
    m_hotkeys = hotkeys;
}

void QuorrelApp::openSettings()
{
    if (!m_settingsWindow) {
        m_settingsWindow = std::make_unique<QDialog>();
        QDialog *window = m_settingsWindow.get();
        window->setObjectName(u"settingsWindow"_s);
        window->setWindowTitle(u"Settings"_s);
        auto *layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SettingsView(m_state.session(), m_state.edits(), m_state.appearance(),
            m_defaults, m_hotkeys, *m_notificationSettings, window));
    }
    bringForward(m_settingsWindow.get());
}

void QuorrelApp::connectCommands()
{
    using Command = MenuCommands::Command;
    const auto on = [this](Command command, auto &&slot) {
        connect(m_commands->action(command), &QAction::triggered, this,
            std::forward<decltype(slot)>(slot));
    };
    // The tick counts requests. Choosing the command twice takes it, say, from 4 to 5 to 6, so the
    // second request is still a change, where a flag already true would show none.
    on(Command::NewTask,
        [this] { m_state.setRequestComposerFocusTick(m_state.requestComposerFocusTick() + 1); });
    on(Command::Undo, [this] { m_state.edits().undo(); });
    on(Command::Redo, [this] { m_state.edits().redo(); });
    on(Command::FindInList,
        [this] { m_state.setRequestSearchFocusTick(m_state.requestSearchFocusTick() + 1); });
    on(Command::GoBack, [this] {
        m_state.navigation().goBack();
        updateCommandStates();
    });
    on(Command::GoForward, [this] {
        m_state.navigation().goForward();
        updateCommandStates();
    });
    // This sets only the condition. showListSwitcherChanged then has the sheet host refresh, which
    // shows the switcher unless another sheet is up, in which case it waits its turn.
    on(Command::SwitchList, [this] { m_state.setShowListSwitcher(true); });
    on(Command::Settings, [this] { openSettings(); });
    on(Command::Quit, [] { QCoreApplication::quit(); });
    on(Command::QuickAdd, [this] { Q_EMIT quickAddRequested(); });
    on(Command::ShowMainWindow, [this] { openWindow(mainWindowId); });
    // Whether a browser came up is not ours to report; that none is there is.
    on(Command::Help, [this] {
        if (!m_urls.openUrl(helpUrl()))
            m_state.edits().showError(
                u"Couldn't open the help: nothing on this desktop opens web links."_s);
    });
    on(Command::About, [this] { showAbout(); });
    on(Command::CheckForUpdates, [this] { showUpdatesMessage(); });
}

void QuorrelApp::bindCommandStates()
{
    // The history has no signal of its own: it moves with the shown list (a step back that
    // lands on the same list is covered by the Go commands themselves).
    connect(&m_state.navigation(), &ListNavigation::activeListIdChanged, this,
        &QuorrelApp::updateCommandStates);
    connect(&m_state.navigation(), &ListNavigation::listsChanged, this,
        &QuorrelApp::updateCommandStates);
    connect(
        &m_state.edits(), &EditPipeline::canUndoChanged, this, &QuorrelApp::updateCommandStates);
    connect(
        &m_state.edits(), &EditPipeline::canRedoChanged, this, &QuorrelApp::updateCommandStates);
    // The signals report changes only, so the state at the start has to be read once by hand.
    updateCommandStates();
}

void QuorrelApp::updateCommandStates()
{
    using Command = MenuCommands::Command;
    m_commands->action(Command::Undo)->setEnabled(m_state.edits().canUndo());
    m_commands->action(Command::Redo)->setEnabled(m_state.edits().canRedo());
    m_commands->action(Command::GoBack)->setEnabled(m_state.navigation().canGoBack());
    m_commands->action(Command::GoForward)->setEnabled(m_state.navigation().canGoForward());
}

void QuorrelApp::addSheets()
{
    // The order of adding is the priority: with both first run and permission due, onboarding
    // comes first and the permission sheet follows once it is closed. A sheet already up is not
    // pushed aside by an earlier one.
    m_sheets->addSheet(
        { u"onboardingSheet"_s, [this] { return !OnboardingView::isFirstRunComplete(m_defaults); },
            [this] { m_defaults.setBoolean(OnboardingView::firstRunCompleteKey.toString(), true); },
            [this] {
                return new OnboardingView(
                    m_state.session(), m_state.appearance(), m_defaults, m_hotkeys);
            } });
    // Closing the onboarding sheet writes this key through its dismiss call, so this can also run
    // from inside SheetHost::onFinished().
    connect(&m_defaults, &SettingsStore::valueChanged, this, [this](const QString &key) {
        if (key == OnboardingView::firstRunCompleteKey)
            m_sheets->refresh();
    });

    m_sheets->addSheet({ u"permissionSheet"_s,
        [this] { return m_state.session().showPermissionSheet(); },
        [this] { m_state.session().setShowPermissionSheet(false); },
        [this] { return new PermissionRequestView(m_state.session(), m_state.appearance()); } });
    connect(&m_state.session(), &VaultSession::showPermissionSheetChanged, m_sheets,
        &SheetHost::refresh);

    m_sheets->addSheet({ u"listSwitcherSheet"_s, [this] { return m_state.showListSwitcher(); },
        [this] { m_state.setShowListSwitcher(false); },
        [this] { return new ListSwitcherOverlay(m_state); } });
    connect(&m_state, &AppState::showListSwitcherChanged, m_sheets, &SheetHost::refresh);
}

void QuorrelApp::showUpdatesMessage()
{
    messageBox(m_mainWindow.get(), u"updatesMessage"_s, u"Check for Updates"_s,
        u"Quorrel is updated by your system."_s,
        u"New versions come through your distribution's package manager or software "
        u"centre, together with your other applications."_s)
        ->open();
}

// The main window is the box's parent, so the box is modal to that window alone and is deleted
// with it if still open.
void QuorrelApp::showAbout()
{
    messageBox(m_mainWindow.get(), u"aboutMessage"_s, u"About Quorrel"_s,
        u"Quorrel "_s + QCoreApplication::applicationVersion(), description())
        ->open();
}

} // namespace Quorrel
