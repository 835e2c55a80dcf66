#pragma once
// The running program's windows and commands: the main window with its menu bar and sheets,
// the "Task Details" and settings windows (each made once and brought forward when opened
// again), and the wiring of every menu command. What the main window's first frame does not
// show is built after that frame. Main thread.

#include <memory>

#include <QObject>
#include <QStringView>
#include <QUrl>

class QDialog;
class QWidget;

namespace Quorrel {

class AppState;
class FirstPaintWaiter;
class HotkeyService;
class MainWindow;
class MenuCommands;
class NotificationSettingsOpener;
class SheetHost;
class UrlOpener;
class SettingsStore;

class QuorrelApp final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuorrelApp)

public:
    // Window identifiers other parts of the program open windows by.
    static constexpr QStringView mainWindowId = u"main";
    static constexpr QStringView taskDetailWindowId = u"taskDetail";

    // The page "Quorrel Help" opens.
    static QUrl helpUrl();
    // One sentence on what the program is, for --help and the About box.
    static QString description();

    // The process's name, display name, version and desktop-entry id; callable before the
    // application object exists.
    static void describeApplication();

    // `defaults` holds the first-run flag; all three must outlive the object.
    QuorrelApp(
        AppState &state, SettingsStore &defaults, UrlOpener &urls, QObject *parent = nullptr);
    ~QuorrelApp() override;

    // Shows the main window and whichever sheet is due over it.
    void show();

    // Opens the window with that identifier, or brings it forward when it is open already.
    // Unknown identifiers are ignored.
    void openWindow(QStringView id);
    void openSettings();
    // The shortcuts the settings window records quick add in; none until set (then the window
    // has no recorder). Must outlive the object.
    void setHotkeyService(HotkeyService *hotkeys);

    MainWindow *mainWindow() const;
    MenuCommands *commands() const;
    SheetHost *sheets() const;
    // Null until first opened.
    QWidget *taskDetailWindow() const;
    QDialog *settingsWindow() const;

Q_SIGNALS:
    // "Quick Add…" was chosen: the one quick-add panel should come forward.
    void quickAddRequested();

private:
    void connectCommands();
    void bindCommandStates();
    void updateCommandStates();
    void addSheets();
    void showUpdatesMessage();
    void showAbout();
    // The main window is about to be shown: its hidden parts follow its first frame.
    void buildHiddenPartsAfterFirstFrame();

    AppState &m_state;
    SettingsStore &m_defaults;
    UrlOpener &m_urls;
    HotkeyService *m_hotkeys = nullptr;
    std::unique_ptr<NotificationSettingsOpener> m_notificationSettings;
    std::unique_ptr<MainWindow> m_mainWindow;
    MenuCommands *m_commands = nullptr;
    SheetHost *m_sheets = nullptr;
    std::unique_ptr<QWidget> m_taskDetailWindow;
    std::unique_ptr<QDialog> m_settingsWindow;
    std::unique_ptr<FirstPaintWaiter> m_hiddenParts;
};

} // namespace Quorrel
