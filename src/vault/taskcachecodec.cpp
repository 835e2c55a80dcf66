/*
 * Offers encoding and decoding both as streams and on whole byte arrays. The stream forms delegate
 * to TaskCacheWriter and TaskCacheStreamReader; the array forms wrap them with a sink that appends
 * and a source that copies.
 */
#include "vault/taskcachecodec.h"

#include <algorithm>
#include <cstring>

#include "vault/taskcachestreamreader.h"
#include "vault/taskcachewriter.h"

namespace Quorrel {

bool TaskCacheCodec::encode(
    const TasksByFile &tasksByFile, const QDateTime &savedAt, const Sink &sink)
{
    return TaskCacheWriter(sink).write(tasksByFile, savedAt);
}

QByteArray TaskCacheCodec::encode(const TasksByFile &tasksByFile, const QDateTime &savedAt)
{
    QByteArray bytes;
    // Appending reports no failure, so the sink accepts each piece.
    encode(tasksByFile, savedAt, [&bytes](QByteArrayView piece) {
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

TaskCacheCodec::Result TaskCacheCodec::decode(const QByteArray &bytes)
{
    // Shared by reference between calls of the source, so each continues where the last ended. Ten
    // bytes read through a buffer of four come as 4, 4, 2 and then 0, when nothing is left.
    qsizetype offset = 0;
    const Source source = [&bytes, &offset](char *buffer, qsizetype capacity) {
        const qsizetype count = std::min(capacity, bytes.size() - offset);
        std::memcpy(buffer, bytes.constData() + offset, size_t(count));
        offset += count;
        return count;
    };
    return decode(source);
}

} // namespace Quorrel
