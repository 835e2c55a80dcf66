// The bus starts Quorrel for its name through the service file we install: a bus of the
// test's own, whose only service directory holds that file pointed at this build, starts
// `quorrel --background` for the first quorrel-cli command.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>

#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const QString quorrel = QStringLiteral(QRL_QUORREL_BINARY);
const QString cli = QStringLiteral(QRL_CLI_BINARY);
const QString serviceTemplate = QStringLiteral(QRL_SERVICE_TEMPLATE);
constexpr int slow = 60000;

bool write(const QString &path, const QString &text)
{
    // True only when the file opened and took the whole text. The length is compared in UTF-8
    // bytes, since that is what write() counts; a non-ASCII character takes more bytes than it has
    // QChars.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

// A private session bus like tests/session-bus.conf, but starting the services in `services`.
QString busConfig(const QString &services)
{
    // The tmpdir form of the listen address lets the daemon pick its own socket name under /tmp,
    // so the address is unknown until the daemon prints it.
    return u"<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           u" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           u"<busconfig>\n  <type>session</type>\n  <listen>unix:tmpdir=/tmp</listen>\n"
           u"  <auth>EXTERNAL</auth>\n  <servicedir>"_s
        + services
        + u"</servicedir>\n  <policy context=\"default\">\n"
          u"    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
          u"    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n"_s;
}

} // namespace

// The app is never started from here: initTestCase() brings up the private bus and stores its
// address, the test points the client at that address, and the bus does the launching. The process
// id the test then learns lets cleanupTestCase() end an app that is not its child.
class BusActivationSession : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_bus;
    QString m_address;
    // Stays 0 until the app's process id is known. Cleanup signals only a positive id, because
    // kill() with 0 would reach the test's own process group.
    qint64 m_started = 0;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QFile in(serviceTemplate);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QString service = QString::fromUtf8(in.readAll());
        // The placeholder stands for a directory, so the file name is dropped: /b/bin/quorrel puts
        // /b/bin into the service file.
        service.replace(u"@CMAKE_INSTALL_FULL_BINDIR@"_s, QFileInfo(quorrel).absolutePath());
        QVERIFY(QDir(m_dir.path()).mkdir(u"services"_s));
        QVERIFY(write(m_dir.filePath(u"services/com.pellwick.quorrel.service"_s), service));
        QVERIFY(write(m_dir.filePath(u"bus.conf"_s), busConfig(m_dir.filePath(u"services"_s))));
        // With --nofork the daemon remains the process m_bus holds, so terminate() reaches it
        // later. Descriptor 1 is standard output, where the address is read from below.
        m_bus.start(u"dbus-daemon"_s,
            { u"--config-file="_s + m_dir.filePath(u"bus.conf"_s), u"--nofork"_s,
                u"--print-address=1"_s });
        QVERIFY(m_bus.waitForStarted(slow));
        // A started daemon may not have printed yet, so a whole line is awaited before readLine();
        // trimmed() then takes off its line break.
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), slow);
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }

    void cleanupTestCase()
    {
        if (m_started > 0)
            ::kill(pid_t(m_started), SIGTERM);
        m_bus.terminate();
        m_bus.waitForFinished(slow);
    }

    void firstCommandStartsTheAppInTheBackground()
    {
        QProcess command;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only the client gets this address; the test's own environment keeps its session bus.
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_address);
        command.setProcessEnvironment(environment);
        command.start(cli, { u"shortcuts"_s });
        QVERIFY(command.waitForFinished(slow));
        QCOMPARE(command.exitCode(), 0);
        QVERIFY(command.readAllStandardOutput().contains("Due Today (TasksDueTodayIntent)"));

        QDBusConnection bus = QDBusConnection::connectToBus(m_address, u"activation"_s);
        QVERIFY(bus.isConnected());
        // The bus knows which process owns a name, so this finds the app without having started
        // it.
        const QDBusReply<uint> pid = bus.interface()->servicePid(u"com.pellwick.quorrel"_s);
        QVERIFY(pid.isValid());
        m_started = pid.value();
        QFile commandLine(u"/proc/"_s + QString::number(m_started) + u"/cmdline"_s);
        QVERIFY(commandLine.open(QIODevice::ReadOnly));
        // The kernel ends each argument with a NUL, so "quorrel\0--background\0" splits into the
        // program, the option and an empty piece. mid(1, 1) keeps the option alone.
        QCOMPARE(commandLine.readAll().split('\0').mid(1, 1), QList<QByteArray> { "--background" });
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::BusActivationSession)
#include "busactivationsession.moc"
