/*
 * Reads single figures about a process from its /proc files, opening the file anew on each call
 * and keeping no state. A file that can't be opened gives 0, so a process that has exited reads
 * like an idle one.
 */
#include "processprobe.h"

#include <QFile>
#include <QList>
#include <QString>

using namespace Qt::StringLiterals;

namespace Quorrel::Bench::ProcessProbe {

qint64 cpuTicks(qint64 pid)
{
    QFile file(u"/proc/%1/stat"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.readAll();
    // The command name may hold spaces: fields count from its closing parenthesis.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Field 0 here is the state letter, the third field of the whole line, so 11 and 12 are utime
    // and stime, fields 14 and 15.
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : 0;
}

qint64 memory(qint64 pid, const QByteArray &key)
{
    QFile file(u"/proc/%1/status"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The colon keeps a key from matching a longer name that begins with it. The kernel gives
        // these sizes in kB.
        if (line.startsWith(QByteArray(key + ':')))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

qint64 mainThreadNs(qint64 pid)
{
    QFile file(u"/proc/%1/task/%1/schedstat"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().split(' ').first().toLongLong();
}

} // namespace Quorrel::Bench::ProcessProbe
