#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace Quorrel::Bench {

// A program that prints one line on start (a display number, a bus address) and runs on
// until dropped.
class DaemonProcess final {
public:
    DaemonProcess(const QString &program, const QStringList &arguments);
    ~DaemonProcess();
    DaemonProcess(const DaemonProcess &) = delete;
    DaemonProcess &operator=(const DaemonProcess &) = delete;

    QString line() const { return m_line; }

private:
    QProcess m_process;
    QString m_line;
};

} // namespace Quorrel::Bench
