#pragma once
// Deterministic synthetic notes and vaults for benchmarks: front matter, headings, code
// blocks, nested tasks with emoji metadata, CRLF notes. Same seed, same bytes.

#include <cstdint>
#include <random>

#include <QString>

namespace Quorrel::Bench {

class SyntheticVault final {
public:
    struct Options {
        int notes = 20000;
        int foldersPerLevel = 6;
        int depth = 3;
        std::uint32_t seed = 42;
    };

    struct Summary {
        int notes = 0;
        qint64 bytes = 0;
        int taskLines = 0;
    };

    explicit SyntheticVault(std::uint32_t seed = 42);

    // One note of roughly `targetBytes` UTF-8 bytes; counts its task lines into `taskLines`.
    QString note(qint64 targetBytes, int *taskLines = nullptr);

    // Writes a whole vault (with a .obsidian folder) under `root`.
    static Summary write(const QString &root, const Options &options);

private:
    QString taskLine(int depth);
    QString word();
    QString date();
    int pick(int n);

    std::mt19937 m_random;
};

} // namespace Quorrel::Bench
