#!/usr/bin/env bash
# Build the module and run every test (unit and end to end) through ctest.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
# (ninja packs the builds' compiles tighter than make)
sorvane_need "${SORVANE_BUILD_PACKAGES[@]}" googletest libgtest-dev zip unzip ninja-build
sorvane_need python3 valgrind   # host fuzzing and memcheck
build="${SORVANE_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"
# configure DIR ARGS...: a new build folder with ninja, an old one as it is
configure() {
    local generator=()
    [ -f "$1/CMakeCache.txt" ] || generator=(-G Ninja)
    cmake "${generator[@]}" -S "$root" -B "$@" -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=ON >/dev/null
}
configure "$build"
cmake --build "$build" -j "$jobs"
cd "$build"
# (the tests labelled slow are scripts/test-fast-math-host.sh's)
ctest --output-on-failure -j "$jobs" -LE slow

# The unit tests and the host fuzz once more, built with ASan and UBSan in a
# build directory of their own; any sanitizer report fails the run.
sanitize="${SORVANE_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
configure "$sanitize" -DSORVANE_SANITIZE=ON
cmake --build "$sanitize" -j "$jobs"
cd "$sanitize"
ctest --output-on-failure -j "$jobs"
