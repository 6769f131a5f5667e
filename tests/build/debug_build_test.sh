#!/usr/bin/env bash
# Our own tests on a debug build (-O0, as a host project's Debug build of
# our sources compiles them): the per-CPU copies must not depend on the
# optimiser inlining their helpers, since a vector passed to or returned
# from one call across instruction sets goes in different registers on
# each side.
#   debug_build_test.sh SOURCE_DIR
set -euo pipefail
src=$1
jobs="${SORVANE_TEST_JOBS:-1}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cmake -S "$src" -B "$tmp/b" -DCMAKE_BUILD_TYPE=Debug -DSORVANE_TESTS=ON \
    >"$tmp/configure.log" 2>&1 || { echo "configure failed:"; cat "$tmp/configure.log"; exit 1; }
cmake --build "$tmp/b" -j "$jobs" >"$tmp/build.log" 2>&1 \
    || { echo "build failed:"; tail -n 30 "$tmp/build.log"; exit 1; }
# (not this test again, nor the other builds and the long host runs)
cd "$tmp/b"
ctest -j "$jobs" -LE 'slow|fuzz|valgrind' >"$tmp/ctest.log" 2>&1 \
    || { echo "the debug build's tests:"; grep -A1000 'tests passed' "$tmp/ctest.log"; exit 1; }
echo "debug build: $(grep 'tests passed' "$tmp/ctest.log")"
