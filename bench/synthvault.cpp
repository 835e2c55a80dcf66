// Writes a deterministic synthetic vault for the benchmarks:
//   synthvault <folder> [notes] [seed] [past|today]
// "past" (the default) dates every task in 2024-2025; "today" spreads them over a month either
// side of the run's date.
#include <QCoreApplication>
#include <QTextStream>

#include "syntheticvault.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream out(stdout);
    using Quorrel::Bench::SyntheticVault;
    SyntheticVault::Options options;
    const QString dates = args.size() > 4 ? args.at(4) : QStringLiteral("past");
    if (dates == QStringLiteral("today"))
        options.dates = SyntheticVault::Dates::AroundToday;
    if (args.size() < 2
        || (dates != QStringLiteral("past") && options.dates == SyntheticVault::Dates::Past)) {
        out << "usage: synthvault <folder> [notes=20000] [seed=42] [past|today]\n";
        return 2;
    }
    if (args.size() > 2)
        options.notes = args.at(2).toInt();
    if (args.size() > 3)
        options.seed = args.at(3).toUInt();
    const auto summary = SyntheticVault::write(args.at(1), options);
    out << "notes " << summary.notes << ", " << summary.bytes / (1024.0 * 1024.0) << " MB, "
        << summary.taskLines << " task lines\n";
    return 0;
}
