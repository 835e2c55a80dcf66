#pragma once
// A pass over a long range of items cut into chunks of a fixed size, which the calling thread
// and the idle threads of a pool take in turn. What each chunk yields is kept in chunk order,
// so the result never depends on which thread took which chunk. Any thread.

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>
#include <vector>

#include <QList>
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

    // The items of `parts` in order, each moved once into a list of its own. Each part is moved
    // by a thread of its own, here and on the idle threads of `helpers`: a long list's new
    // pages are faulted in and written side by side rather than by one thread after another.
    // The list has room for `spare` more items before it grows.
    template <typename T>
    static QList<T> joined(QThreadPool *helpers, std::vector<QList<T>> parts, qsizetype spare = 0)
    {
        std::vector<qsizetype> starts(parts.size() + 1, 0);
        for (size_t i = 0; i < parts.size(); ++i)
            starts[i + 1] = starts[i] + parts[i].size();
        const qsizetype total = starts.back();
        if (total == 0)
            return {};
        // Left unwritten until each part's thread moves its items in: a list made to its size
        // at once would be written through by this thread first.
        QArrayDataPointer<T> joined(QTypedArrayData<T>::allocate(total + spare));
        T *to = joined.data();
        run(helpers, qsizetype(parts.size()), 1, [&](qsizetype part, qsizetype, qsizetype) {
            QList<T> &from = parts[size_t(part)];
            T *at = to + starts[size_t(part)];
            for (T &item : from)
                new (at++) T(std::move(item));
            from = QList<T>();
        });
        joined.size = total;
        return QList<T>(std::move(joined));
    }
};

} // namespace Quorrel
