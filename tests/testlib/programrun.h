#pragma once
// One run of a program to its end, as a script meets it: the exit code and both outputs, with
// `input` written to its standard input and then closed. Test thread.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace Quorrel::Test {

struct ProgramRun {
    // -1 when the program did not start, crashed or was killed after `timeoutMs`.
    int exitCode = -1;
    QString out;
    QString err;

    static ProgramRun of(const QString &program, const QStringList &arguments,
        const QByteArray &input = {}, int timeoutMs = 60000)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForStarted(timeoutMs))
            return {};
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
        }
        return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError()) };
    }
};

} // namespace Quorrel::Test
