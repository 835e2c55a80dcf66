#pragma once
// A badge that shows nothing: it keeps every count it was given, in order. Main thread.

#include <QList>

#include "platform/desktop/badgesink.h"

namespace Quorrel::Test {

class RecordingBadgeSink final : public BadgeSink {
public:
    void setCount(int count) override { counts.append(count); }

    // The last count, or -1 when none was set.
    int last() const { return counts.isEmpty() ? -1 : counts.last(); }

    QList<int> counts;
};

} // namespace Quorrel::Test
