#pragma once
// Deterministic synthetic notes and vaults for benchmarks: front matter, headings, code
// blocks, nested tasks with emoji metadata, CRLF notes. Same seed, same bytes.

#include <cstdint>
#include <random>

#include <QDate>
#include <QString>

namespace Quorrel::Bench {

class SyntheticVault final {
public:
    // Past: every date in 2024-2025, so a vault read today is a neglected one with tens of
    // thousands of overdue tasks. AroundToday: dates within a month either side of `today`.
    enum class Dates : quint8 { Past, AroundToday };

    struct Options {
        int notes = 20000;
        int foldersPerLevel = 6;
        int depth = 3;
        std::uint32_t seed = 42;
        Dates dates = Dates::Past;
        QDate today = QDate::currentDate();
    };

    struct Summary {
        int notes = 0;
        qint64 bytes = 0;
        int taskLines = 0;
    };

    explicit SyntheticVault(
        std::uint32_t seed = 42, Dates dates = Dates::Past, QDate today = QDate::currentDate());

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
    Dates m_dates;
    QDate m_today;
};

} // namespace Quorrel::Bench
