// Which program opens the notification settings on which desktop.

#include <QTest>

#include "platform/notifications/desktopnotificationsettingsopener.h"
#include "testlib/testmain.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

class DesktopNotificationSettingsOpenerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandFor_data()
    {
        QTest::addColumn<QString>("desktops");
        QTest::addColumn<QStringList>("command");

        // The first entry is the program and the rest are its arguments.
        const QStringList gnome { u"gnome-control-center"_s, u"notifications"_s };
        const QStringList kde { u"systemsettings"_s, u"kcm_notifications"_s };
        QTest::newRow("GNOME") << u"GNOME"_s << gnome;
        // The value is a colon-separated list; a name without a known settings program is passed
        // over and the next one tried.
        QTest::newRow("GNOME listed second") << u"ubuntu:GNOME"_s << gnome;
        QTest::newRow("KDE") << u"KDE"_s << kde;
        // The order in the list decides, not a fixed preference among desktops.
        QTest::newRow("first known wins") << u"KDE:GNOME"_s << kde;
        QTest::newRow("other desktop") << u"XFCE"_s << QStringList();
        QTest::newRow("unset") << QString() << QStringList();
        // Splitting this yields only empty names, which match nothing, so the command is empty as
        // it is for an unset value.
        QTest::newRow("empty entries") << u"::"_s << QStringList();
    }
    void commandFor()
    {
        QFETCH(QString, desktops);
        QFETCH(QStringList, command);
        QCOMPARE(DesktopNotificationSettingsOpener::commandFor(desktops), command);
    }

    // Nothing to start, or a program that is not installed, is reported, so the window can
    // say so.
    void openSaysWhenNothingStarted_data()
    {
        QTest::addColumn<QString>("desktops");
        QTest::newRow("other desktop") << u"XFCE"_s;
        // GNOME does have a command, so this row fails at starting the program, while the one
        // above has nothing to start.
        QTest::newRow("settings not installed") << u"GNOME"_s;
    }
    void openSaysWhenNothingStarted()
    {
        QFETCH(QString, desktops);
        const QByteArray path = qgetenv("PATH");
        const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
        // With no usable search path, the test gives the same result on a machine where the
        // settings program is installed, and opens no window there.
        qputenv("PATH", "/nonexistent-quorrel-test-path");
        qputenv("XDG_CURRENT_DESKTOP", desktops.toUtf8());
        DesktopNotificationSettingsOpener opener;
        const bool opened = opener.open();
        // Restored before the check, because a failing QVERIFY returns from the function at once
        // and would leave the changed environment to later tests.
        qputenv("PATH", path);
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        QVERIFY(!opened);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::DesktopNotificationSettingsOpenerTest)
#include "desktopnotificationsettingsopenertest.moc"
