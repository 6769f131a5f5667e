#!/usr/bin/env bash
# Build the module and run every test (unit and end to end) through ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
sorvane_need "${SORVANE_BUILD_PACKAGES[@]}" googletest libgtest-dev zip unzip
sorvane_need python3 valgrind   # host fuzzing and memcheck
build="${SORVANE_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs"

# The unit tests and the host fuzz once more, built with ASan and UBSan in a
# build directory of their own; any sanitizer report fails the run.
sanitize="${SORVANE_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
cmake -S "$root" -B "$sanitize" -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=ON \
    -DSORVANE_SANITIZE=ON >/dev/null
cmake --build "$sanitize" -j "$jobs"
cd "$sanitize"
ctest --output-on-failure -j "$jobs"
