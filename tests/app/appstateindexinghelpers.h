// What the application state's indexing tests share: how long a scan may take, the titles
// shown, and a gate holding every scan until released.
#pragma once

#include <semaphore>

#include "testlib/appharness.h"

namespace Quorrel::Test {

constexpr int timeoutMs = 20000;

inline QStringList titles(const TasksByFile &tasksByFile)
{
    QStringList result;
    for (const QList<TaskItem> &tasks : tasksByFile) {
        for (const TaskItem &task : tasks)
            result.append(task.text);
    }
    result.sort();
    return result;
}

// Holds every scan of the harness's indexers until released.
struct ScanGate {
    std::counting_semaphore<16> open { 0 };
    void install(AppHarness &harness)
    {
        harness.onIndexerMade = [this](VaultIndexer &indexer) {
            indexer.setScanFinishedHookForTesting([this] { open.acquire(); });
        };
    }
};

} // namespace Quorrel::Test
