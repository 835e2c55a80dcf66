#pragma once
// How the wait for the vault's first scan ended.

namespace Quorrel {

enum class ScanReadiness { ready, timedOut };

} // namespace Quorrel
