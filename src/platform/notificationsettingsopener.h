#pragma once
// Opens the desktop's own notification settings; the settings window asks through this so tests
// can record the request instead of starting a program. Main thread.

namespace Quorrel {

class NotificationSettingsOpener {
public:
    NotificationSettingsOpener() = default;
    virtual ~NotificationSettingsOpener() = default;
    NotificationSettingsOpener(const NotificationSettingsOpener &) = delete;
    NotificationSettingsOpener &operator=(const NotificationSettingsOpener &) = delete;

    // Fire and forget: whether the settings came up is not reported.
    virtual void open() = 0;
};

} // namespace Quorrel
