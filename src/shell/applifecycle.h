#pragma once
// What the running application does around its windows: it keeps running when the last window
// closes (unless no tray could reach it then), shows the one quick-add panel (global shortcut,
// menu command, `--quick-add`), puts the tray icon up (after the main window's first frame),
// asks for notification permission at launch and, at quit (also on SIGTERM, SIGINT and
// SIGHUP), finishes the queued note writes and saves the identity store. Main thread.

#include <chrono>
#include <functional>
#include <memory>

#include <QObject>

class QWidget;

namespace Quorrel {

class AppState;
class FirstPaintWaiter;
class HotkeyService;
class QuickAddForm;
class NotificationScheduler;
class QuickAddPanel;
class QuitSignals;
class NoteWriteQueue;
class TaskIdentityStore;
class TrayIcon;

class AppLifecycle final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppLifecycle)

public:
    struct Services {
        AppState *appState = nullptr;
        HotkeyService *hotkeys = nullptr;
        NotificationScheduler *notifications = nullptr;
        TaskIdentityStore *identityStore = nullptr;
        NoteWriteQueue *noteWrites = nullptr;
        // Opens the main window, or brings it forward when it is open.
        std::function<void()> showMainWindow;
        // Started with `--background`: it runs for the bus, so closing a window never ends it.
        bool background = false;
        // The window shown at launch: the tray goes up once it has painted its first frame.
        // None: the tray goes up in install().
        QWidget *firstWindow = nullptr;
        // Whether the desktop shows tray icons; unset asks Qt.
        std::function<bool()> trayAvailable;
        // How long a quit waits for the queued note writes before it drops what is left.
        std::chrono::milliseconds quitWriteTimeout { 5000 };
    };

    explicit AppLifecycle(const Services &services, QObject *parent = nullptr);
    ~AppLifecycle() override;

    // Takes over the application's life cycle (the quit signals included) and runs the launch
    // set-up (call once, after the application object exists).
    void install();
    // Registers the quick-add shortcut's handler and asks for notification permission.
    void setUpAtLaunch();

    // Builds the panel on first use, then centres it and gives it the keyboard.
    void showQuickAddPanel();
    // A second launch or the tray's "Show Main Window": the main window comes forward.
    void reopen();

    // Null until first shown.
    QuickAddPanel *quickAddPanel() const;
    // Null before the tray went up (see Services::firstWindow).
    TrayIcon *trayIcon() const;

private:
    // Decides whether closing the last window ends the process, and shows the tray icon.
    void putUpTray();
    void showTrayIcon();
    void flushAtQuit();

    Services m_services;
    std::unique_ptr<QuickAddPanel> m_quickAddPanel;
    std::unique_ptr<TrayIcon> m_trayIcon;
    std::unique_ptr<QuitSignals> m_quitSignals;
    std::unique_ptr<FirstPaintWaiter> m_trayAfterFirstFrame;
};

} // namespace Quorrel
