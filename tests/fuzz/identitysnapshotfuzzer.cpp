// Any bytes as the identity store file: the decoder ends without a crash, and what it accepts
// encodes to a file that decodes and encodes again to the same bytes.

#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "fuzzcheck.h"
#include "identity/taskidentitystore.h"

using namespace Quorrel;
using Fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using Snapshot = TaskIdentityStore::Snapshot;
    const std::optional<Snapshot> decoded
        = Snapshot::fromJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!decoded)
        return 0;
    const QByteArray encoded = decoded->toJson();
    const std::optional<Snapshot> again = Snapshot::fromJson(encoded);
    check(again.has_value(), "an encoded store decodes");
    check(again->toJson() == encoded, "a decoded store encodes to the same bytes");
    return 0;
}
