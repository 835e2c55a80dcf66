// Any bytes as the task cache file: the decoder ends without a crash, and what it accepts
// encodes to a file that decodes and encodes again to the same bytes.

#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "fuzzcheck.h"
#include "vault/cache/taskcachecodec.h"

using namespace Quorrel;
using Fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const TaskCacheCodec::Result decoded
        = TaskCacheCodec::decode(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!decoded.snapshot)
        return 0;
    const QByteArray encoded
        = TaskCacheCodec::encode(decoded.snapshot->tasksByFile, decoded.snapshot->savedAt);
    const TaskCacheCodec::Result again = TaskCacheCodec::decode(encoded);
    check(again.snapshot.has_value(), "an encoded cache decodes");
    check(TaskCacheCodec::encode(again.snapshot->tasksByFile, again.snapshot->savedAt) == encoded,
        "a decoded cache encodes to the same bytes");
    return 0;
}
