#pragma once
// The content of the settings window: its tabs, each at the same fixed size. Main thread.

#include <QWidget>

namespace Quorrel {

class AppState;
class HotkeyService;
class NotificationSettingsOpener;
class SettingsStore;

class SettingsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsView)

public:
    // Everything given must outlive the view; `hotkeys` may be null (no global shortcuts).
    SettingsView(AppState &state, SettingsStore &defaults, HotkeyService *hotkeys,
        NotificationSettingsOpener &notificationSettings, QWidget *parent = nullptr);
};

} // namespace Quorrel
