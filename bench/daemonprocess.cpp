/*
 * Starts a helper program, blocks until its first whole line of output is in, and ends the program
 * on destruction.
 */
#include "daemonprocess.h"

#include <QElapsedTimer>

#include "apprun.h"
#include "benchfailure.h"

using namespace Qt::StringLiterals;

namespace Quorrel::Bench {

DaemonProcess::DaemonProcess(const QString &program, const QStringList &arguments)
{
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(AppRun::stepTimeoutMs))
        throw BenchFailure { program + u" did not start"_s };
    QElapsedTimer waited;
    waited.start();
    // Output may arrive in pieces: a line without its newline keeps the loop waiting, for up to 30
    // seconds.
    while (!m_process.canReadLine() && waited.elapsed() < AppRun::stepTimeoutMs)
        m_process.waitForReadyRead(100);
    if (!m_process.canReadLine())
        throw BenchFailure { program + u" printed nothing"_s };
    m_line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
}

DaemonProcess::~DaemonProcess()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    // Reaps the process after a kill; returns at once if it had already ended.
    m_process.waitForFinished(5000);
}

} // namespace Quorrel::Bench
