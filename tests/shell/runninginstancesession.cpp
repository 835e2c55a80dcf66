// The program as a user starts it, on a private Xvfb display and session bus (see
// tests/run-in-session.sh): one running instance, `--quick-add`, and the global shortcut.
#include <QProcess>

#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// Drives the built program from outside: xdotool finds windows by title, reads the focus and sends
// keys, while further launches are judged by their exit code. One process is started before the
// tests and stays up through all of them. Qt Test runs the slots in the order they are declared,
// and that order matters: the panel opened by the shortcut is still open when the later tests
// count windows and compare the focus.
const QString quorrel = QStringLiteral(QRL_QUORREL_BINARY);

QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // A program that overruns a minute is killed, then waited for so that its QProcess is not
    // destroyed while it runs. A killed program did not exit normally, so exitCode becomes -1.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The visible windows titled exactly `title`.
QStringList visibleWindows(const QString &title)
{
    // xdotool reads the name as a regular expression; the anchors keep out windows whose longer
    // titles merely contain this one.
    const QString ids
        = run(u"xdotool"_s, { u"search"_s, u"--onlyvisible"_s, u"--name"_s, u'^' + title + u'$' });
    // Splitting an empty string gives one empty entry, which would count as a window.
    return ids.isEmpty() ? QStringList() : ids.split(u'\n');
}

QString focusedWindow()
{
    return run(u"xdotool"_s, { u"getwindowfocus"_s });
}

} // namespace

class RunningInstanceSession : public QObject {
    Q_OBJECT

    QProcess m_first;

private Q_SLOTS:
    void initTestCase()
    {
        m_first.setProcessChannelMode(QProcess::ForwardedChannels);
        m_first.start(quorrel, {});
        QVERIFY(m_first.waitForStarted(60000));
        // A started process has no window yet, so the count is polled.
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(u"Quorrel"_s).size(), 1, 60000);
        QVERIFY(visibleWindows(u"Quick Add"_s).isEmpty());
    }

    void cleanupTestCase()
    {
        m_first.terminate();
        if (!m_first.waitForFinished(30000))
            m_first.kill();
    }

    void shortcutShowsThePanel()
    {
        QVERIFY(run(u"xdotool"_s, { u"key"_s, u"ctrl+alt+super+t"_s }).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(u"Quick Add"_s).size(), 1, 60000);
    }

    void quickAddTwiceGivesOnePanel()
    {
        for (int i = 0; i < 2; ++i) {
            int exitCode = -1;
            run(quorrel, { u"--quick-add"_s }, &exitCode);
            QCOMPARE(exitCode, 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(u"Quick Add"_s).size(), 1, 60000);
        // The launches above must leave the first process up.
        QCOMPARE(m_first.state(), QProcess::Running);
    }

    void secondLaunchRaisesTheFirstAndExits()
    {
        const QStringList main = visibleWindows(u"Quorrel"_s);
        QCOMPARE(main.size(), 1);
        // The panel has the keyboard now; the second launch gives it to the main window.
        QTRY_VERIFY_WITH_TIMEOUT(focusedWindow() != main.first(), 60000);
        int exitCode = -1;
        run(quorrel, {}, &exitCode);
        QCOMPARE(exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), main.first(), 60000);
        // The same window id as before shows that the window was raised, not replaced or joined by
        // another.
        QCOMPARE(visibleWindows(u"Quorrel"_s), main);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::RunningInstanceSession)
#include "runninginstancesession.moc"
