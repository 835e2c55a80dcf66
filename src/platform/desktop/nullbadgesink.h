#pragma once
// The badge for sessions without a launcher that shows one: every count is dropped.

#include "platform/desktop/badgesink.h"

namespace Quorrel {

class NullBadgeSink final : public BadgeSink {
public:
    void setCount(int) override { }
};

} // namespace Quorrel
