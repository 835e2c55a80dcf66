#pragma once
// The content of the settings window: its tabs, each at the same fixed size. Main thread.

#include <QWidget>

namespace Quorrel {

class Appearance;
class EditPipeline;
class HotkeyService;
class NotificationSettingsOpener;
class SettingsStore;
class VaultSession;

class SettingsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsView)

public:
    // Everything given must outlive the view; `hotkeys` may be null (no global shortcuts).
    SettingsView(VaultSession &session, EditPipeline &edits, Appearance &appearance,
        SettingsStore &defaults, HotkeyService *hotkeys,
        NotificationSettingsOpener &notificationSettings, QWidget *parent = nullptr);
};

} // namespace Quorrel
