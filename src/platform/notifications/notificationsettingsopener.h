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

    // False when this desktop has no settings we know how to start, or they failed to start;
    // whether they then came up is not known.
    virtual bool open() = 0;
};

} // namespace Quorrel
