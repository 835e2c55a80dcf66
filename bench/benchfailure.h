#pragma once
// What stopped a whole-app benchmark run: printed in place of its figures.

#include <QString>

namespace Quorrel::Bench {

struct BenchFailure {
    QString what;
};

} // namespace Quorrel::Bench
