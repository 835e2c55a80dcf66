#pragma once
// A pass over a long range of items cut into chunks of a fixed size, which the calling thread
// and the idle threads of a pool take in turn. What each chunk yields is kept in chunk order,
// so the result never depends on which thread took which chunk. Any thread.

#include <algorithm>
#include <atomic>
#include <vector>

#include <QThreadPool>

#include "platform/threads/parallelwork.h"

namespace Quorrel {

class ChunkedWork final {
public:
    // How many chunks `count` items make.
    static qsizetype chunkCount(qsizetype count, qsizetype chunkSize)
    {
        return count <= 0 ? 0 : (count + chunkSize - 1) / chunkSize;
    }

    // Runs `work(chunk, from, to)` once for each chunk of [0, count), here and on the idle
    // threads of `helpers` (here only when none is given); returns once every chunk ran.
    template <typename Work>
    static void run(QThreadPool *helpers, qsizetype count, qsizetype chunkSize, const Work &work)
    {
        const qsizetype chunks = chunkCount(count, chunkSize);
        std::atomic<qsizetype> next { 0 };
        const auto takeChunks = [&] {
            for (qsizetype chunk = next++; chunk < chunks; chunk = next++)
                work(chunk, chunk * chunkSize, std::min(count, (chunk + 1) * chunkSize));
        };
        if (helpers && chunks > 1)
            ParallelWork::run(*helpers, int(std::min<qsizetype>(chunks - 1, 64)), takeChunks);
        else
            takeChunks();
    }

    // What `work(from, to)` yields for each chunk, in chunk order.
    template <typename Result, typename Work>
    static std::vector<Result> map(
        QThreadPool *helpers, qsizetype count, qsizetype chunkSize, const Work &work)
    {
        std::vector<Result> results(size_t(chunkCount(count, chunkSize)));
        run(helpers, count, chunkSize, [&](qsizetype chunk, qsizetype from, qsizetype to) {
            results[size_t(chunk)] = work(from, to);
        });
        return results;
    }
};

} // namespace Quorrel
