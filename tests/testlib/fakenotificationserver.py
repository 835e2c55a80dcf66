#!/usr/bin/python3
"""A notification server for tests, on the private session bus of dbus-run-session.

Takes org.freedesktop.Notifications, records every Notify call, and answers the test
over com.pellwick.quorrel.Test.Notifications: Calls() gives the record as JSON,
SetRefusing(true) makes Notify fail. Exits when the bus goes away.
"""

import json

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NOTIFICATIONS = "org.freedesktop.Notifications"
TEST = "com.pellwick.quorrel.Test.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.calls = []
        self.refusing = False
        self.next_id = 1

    @dbus.service.method(NOTIFICATIONS, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        self.calls.append({
            "appName": str(app_name),
            "replacesId": int(replaces_id),
            "appIcon": str(app_icon),
            "summary": str(summary),
            "body": str(body),
            "actions": [str(a) for a in actions],
            "hints": {str(k): str(v) for k, v in hints.items()},
            "timeout": int(timeout),
            "refused": self.refusing,
        })
        if self.refusing:
            raise dbus.exceptions.DBusException(
                "refused for the test", name="org.freedesktop.DBus.Error.Failed")
        self.next_id += 1
        return dbus.UInt32(self.next_id - 1)

    @dbus.service.method(NOTIFICATIONS, out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method(NOTIFICATIONS, out_signature="ssss")
    def GetServerInformation(self):
        return ["fake", "quorrel-tests", "1", "1.2"]

    @dbus.service.method(NOTIFICATIONS, in_signature="u")
    def CloseNotification(self, notification_id):
        pass

    @dbus.service.method(TEST, out_signature="s")
    def Calls(self):
        return json.dumps(self.calls)

    @dbus.service.method(TEST, in_signature="b")
    def SetRefusing(self, refusing):
        self.refusing = bool(refusing)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    bus.set_exit_on_disconnect(True)
    server = Server(bus)
    # Held for the life of the process; do_not_queue so a second server fails at once.
    name = dbus.service.BusName(NOTIFICATIONS, bus, do_not_queue=True)
    GLib.MainLoop().run()
    del name, server


if __name__ == "__main__":
    main()
