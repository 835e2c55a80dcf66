#pragma once
// Reads a task cache laid out as the encoder writes it, each note of "tasksByFile" on a line of
// its own: the calling thread and the free threads of a helper pool each read ranges of the
// file and decode the lines that begin in them. One per read.

#include <optional>
#include <vector>

#include <QThreadPool>

#include "vault/cache/taskcache.h"
#include "vault/cache/taskcachecodec.h"
#include "vault/cache/taskcachememberdecoder.h"

namespace Quorrel {

class TaskCacheRangeReader final {
public:
    // `helpers` none: the calling thread reads every range.
    TaskCacheRangeReader(const TaskCacheCodec::PositionedSource &source, qint64 size,
        const TaskCacheCodec::KeepNote &keep, qint64 rangeBytes, QThreadPool *helpers);
    Q_DISABLE_COPY_MOVE(TaskCacheRangeReader)

    // The snapshot; none when the input has another layout or anything in it fails to read or
    // decode, for the stream reader to judge.
    std::optional<TaskCache::Snapshot> run();

private:
    using Batch = TaskCacheMemberDecoder::Batch;
    struct Range {
        std::vector<Batch::Note> notes;
        bool done = false;
    };

    // Exactly `count` bytes from `offset` into `buffer`.
    bool readAt(qint64 offset, char *buffer, qint64 count) const;

    // The top-level members before the notes, from the first line; false for another layout.
    bool readHead(TaskCache::Snapshot &snapshot);

    // Finds the notes' lines, between the first line and a last one of "}}"; false for
    // another layout.
    bool findLines();

    // Decodes the lines that begin in range `index` into `notes`, with `batch` as the room.
    bool readRange(qint64 index, Batch &batch, TaskCacheMemberDecoder &decoder,
        std::vector<Batch::Note> &notes) const;

    // Adds the line at text[at, end) of the batch as a member; false when it is not one
    // note with the comma that must follow it, or must not.
    bool addLine(Batch &batch, size_t at, size_t end, qint64 offset, bool last) const;

    const TaskCacheCodec::PositionedSource &m_source;
    const qint64 m_size;
    const TaskCacheCodec::KeepNote &m_keep;
    const qint64 m_rangeBytes;
    QThreadPool *const m_helpers;
    qint64 m_headEnd = 0;
    // The notes' lines: from the first note's first byte to the line break before "}}".
    qint64 m_begin = 0;
    qint64 m_end = 0;
};

} // namespace Quorrel
