#!/usr/bin/env bash
# The module built inside a host project that compiles everything with fast
# math (tests/build/fast_math_host): our targets keep exact arithmetic and
# its module renders what ours does; and the suite on a -O0 build of ours
# (tests/build/debug_build_test.sh: the per-CPU copies without the
# optimiser's inlining).  Builds of their own, so not in scripts/test.sh:
# the ctest tests labelled slow of the same build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
sorvane_need "${SORVANE_BUILD_PACKAGES[@]}" googletest libgtest-dev python3
build="${SORVANE_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs" --target sorvane_module host_e2e
cd "$build"
SORVANE_TEST_JOBS="$jobs" ctest --output-on-failure -L slow
