#!/usr/bin/env bash
# The state-variable form against the direct form over the whole grid of
# changes (type pairs, frequency floats and jumps, Q and gain jumps, form
# switches): per family, the cases where its peak over the second after
# the change exceeds max(1.05 x the direct form's, 1.5 x the louder
# steady state), and the worst one.
#     scripts/svf-changes.sh            (build directory: SORVANE_BUILD_DIR or build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SORVANE_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs" --target filter_svf >/dev/null
"$build/tests/filter_svf" --gtest_also_run_disabled_tests --gtest_filter='SvfChanges.DISABLED_Grid'
