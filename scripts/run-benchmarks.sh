#!/usr/bin/env bash
# Builds optimised and runs every benchmark, printing its figures.
#   scripts/run-benchmarks.sh [vault-folder]
# Without a folder, a synthetic vault (20,000 notes, ~100,000 tasks) is generated once.
# Every bench/*bench executable takes the vault folder as its first argument, except appbench:
# it runs the whole program over vaults of its own, one per size in QRL_APPBENCH_SIZES
# (default "20000 100000" notes), with dates in the past and around today; and taskquerybench,
# whose goals hold at 150,000 and 750,000 tasks: it runs over vaults of QRL_QUERY_NOTES
# (default "30500 152500" notes, about that many tasks), generated once.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset release
cmake --build --preset release

vault="${1:-}"
if [ -z "$vault" ]; then
    vault=build/release/synthetic-vault
    [ -d "$vault" ] || build/release/bench/synthvault "$vault"
fi

# A benchmark whose own check fails (a wrong result, not a slow one) exits non-zero: the
# others still run, and the script names it at the end.
failed=()
for bench in build/release/bench/*bench; do
    [ -x "$bench" ] || continue
    case "$(basename "$bench")" in appbench | taskquerybench) continue ;; esac
    echo "== $(basename "$bench")"
    "$bench" "$vault" || failed+=("$(basename "$bench")")
done
for notes in ${QRL_QUERY_NOTES:-30500 152500}; do
    queries=build/release/query-vault-$notes
    [ -d "$queries" ] || build/release/bench/synthvault "$queries" "$notes"
    echo "== taskquerybench ($notes notes)"
    build/release/bench/taskquerybench "$queries" || failed+=("taskquerybench $notes")
done
echo "== appbench"
# shellcheck disable=SC2086 # the sizes are separate arguments
build/release/bench/appbench ${QRL_APPBENCH_SIZES:-20000 100000} || failed+=(appbench)
if [ ${#failed[@]} -gt 0 ]; then
    echo "!!! failed: ${failed[*]}"
    exit 1
fi
