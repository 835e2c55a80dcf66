// Writes a deterministic synthetic vault for the benchmarks:
//   synthvault <folder> [notes] [seed]
#include <QCoreApplication>
#include <QTextStream>

#include "syntheticvault.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream out(stdout);
    if (args.size() < 2) {
        out << "usage: synthvault <folder> [notes=20000] [seed=42]\n";
        return 2;
    }
    Quorrel::Bench::SyntheticVault::Options options;
    if (args.size() > 2)
        options.notes = args.at(2).toInt();
    if (args.size() > 3)
        options.seed = args.at(3).toUInt();
    const auto summary = Quorrel::Bench::SyntheticVault::write(args.at(1), options);
    out << "notes " << summary.notes << ", " << summary.bytes / (1024.0 * 1024.0) << " MB, "
        << summary.taskLines << " task lines\n";
    return 0;
}
