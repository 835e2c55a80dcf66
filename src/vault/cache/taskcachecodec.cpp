/*
 * Passes encoding on to the writer and decoding to one of two readers. Positioned input goes to
 * the range reader first; when that gives no snapshot, the stream reader starts over, and its
 * result, error included, is what the caller gets.
 */
#include "vault/cache/taskcachecodec.h"

#include <algorithm>
#include <cstring>

#include "vault/cache/taskcacherangereader.h"
#include "vault/cache/taskcachestreamreader.h"
#include "vault/cache/taskcachewriter.h"

namespace Quorrel {

bool TaskCacheCodec::encode(
    const TasksByFile &tasksByFile, const QDateTime &savedAt, const Sink &sink)
{
    return TaskCacheWriter(sink).write(tasksByFile, savedAt);
}

QByteArray TaskCacheCodec::encode(const TasksByFile &tasksByFile, const QDateTime &savedAt)
{
    QByteArray bytes;
    encode(tasksByFile, savedAt, [&bytes](QByteArrayView piece) {
        // This sink takes every piece, so there is no refusal to report and the call's result is
        // not looked at.
        bytes.append(piece);
        return true;
    });
    return bytes;
}

TaskCacheCodec::Result TaskCacheCodec::decode(
    const Source &source, const KeepNote &keep, qint64 sizeHint)
{
    return TaskCacheStreamReader(source, keep, sizeHint).run();
}

TaskCacheCodec::Result TaskCacheCodec::decode(const PositionedSource &source, qint64 size,
    const KeepNote &keep, qint64 rangeBytes, QThreadPool *helpers)
{
    Result result;
    result.snapshot = TaskCacheRangeReader(source, size, keep, rangeBytes, helpers).run();
    if (result.snapshot) {
        result.readInRanges = true;
        return result;
    }
    // Another layout, or a fault somewhere, which the stream reader then finds and names.
    qint64 offset = 0;
    // Reads again from byte 0, so `keep` may be asked a second time about the same note.
    return decode(
        [&source, &offset](char *buffer, qsizetype capacity) {
            const qsizetype got = source(offset, buffer, capacity);
            // A read error of -1 must not move the offset back; it is still returned as it came.
            offset += std::max<qsizetype>(got, 0);
            return got;
        },
        keep, size);
}

TaskCacheCodec::Result TaskCacheCodec::decode(
    const QByteArray &bytes, qint64 rangeBytes, QThreadPool *helpers)
{
    const PositionedSource source = [&bytes](qint64 offset, char *buffer, qsizetype capacity) {
        // Of 100 bytes, a read of 64 at offset 90 gets 10, and one at 100 or beyond gets 0, which
        // means the end.
        const auto count = qsizetype(std::clamp<qint64>(bytes.size() - offset, 0, capacity));
        if (count > 0)
            std::memcpy(buffer, bytes.constData() + offset, size_t(count));
        return count;
    };
    return decode(source, bytes.size(), {}, rangeBytes, helpers);
}

} // namespace Quorrel
