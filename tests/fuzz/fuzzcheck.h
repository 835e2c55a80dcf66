#pragma once
// What every harness shares: the fixed "now" the task format reads dates against, and the
// check that stops the run (libFuzzer saves the input) when a promise is broken.

#include <cstdio>
#include <cstdlib>

#include <QTimeZone>

#include "model/datecontext.h"

namespace Quorrel::Fuzz {

inline void check(bool holds, const char *promise)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", promise);
        std::abort();
    }
}

// Friday 2024-05-10, 15:00 in Santiago: a zone with daylight-saving gaps at midnight.
inline const DateContext &fuzzContext()
{
    static const QTimeZone zone("America/Santiago");
    static const DateContext context
        = DateContext::at(QDateTime(QDate(2024, 5, 10), QTime(15, 0), zone), zone);
    return context;
}

} // namespace Quorrel::Fuzz
