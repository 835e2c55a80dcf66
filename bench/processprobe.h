#pragma once
// What /proc tells of a running process, for the whole-app benchmark.

#include <QByteArray>
#include <QtGlobal>

namespace Quorrel::Bench::ProcessProbe {

// CPU ticks (user + system); the kernel has sysconf(_SC_CLK_TCK) of them a second.
qint64 cpuTicks(qint64 pid);

// VmRSS or VmHWM in bytes.
qint64 memory(qint64 pid, const QByteArray &key);

// Nanoseconds the process's main thread has run on a CPU (its scheduler statistics: exact,
// where the tick counts of /proc/<pid>/stat are 10 ms coarse).
qint64 mainThreadNs(qint64 pid);

} // namespace Quorrel::Bench::ProcessProbe
