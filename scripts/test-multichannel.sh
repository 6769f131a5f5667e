#!/usr/bin/env bash
# Multichannel signals in Debian 13's Pd 0.55, with the module built here:
# the multichannel end-to-end tests, the one-channel host suite, the help
# patch and every installed patch (the multichannel example among them),
# then the multichannel tests once more with the module built with ASan and
# UBSan.
# The Debian 13 root is made once with mmdebstrap and kept in the build
# folder (build/roots/trixie, see scripts/debian13.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
. "$root/scripts/platforms.sh"
sorvane_need "${SORVANE_BUILD_PACKAGES[@]}" googletest libgtest-dev mmdebstrap
build="${SORVANE_BUILD_DIR:-$root/build}"
sanitize="${SORVANE_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
jobs="$(nproc 2>/dev/null || echo 2)"

. "$root/scripts/debian13.sh"
sorvane_trixie_root

# `pd` on the tests' PATH: the root's, seeing the sources and both builds
mkdir -p "$build" "$sanitize"
bin="$build/roots/bin"
sorvane_root_command pd "$root:$build:$sanitize" /usr/bin/pd -nrt
echo "host: $(PATH="$bin:$PATH" pd -version 2>&1 | head -n 1)"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs"
PATH="$bin:$PATH" "$build/tests/host_multichannel"
PATH="$bin:$PATH" "$build/tests/host_e2e"
PATH="$bin:$PATH" bash "$root/tests/e2e/help_patch_test.sh" pd "$build"
PATH="$bin:$PATH" bash "$root/tests/e2e/patches_test.sh" pd "$build" "$root" cc \
    "$(sorvane_module_file)"

# Sanitized: Pd is not instrumented, so the runtimes are preloaded into it,
# copied into the build folder where the root sees them.
cmake -S "$root" -B "$sanitize" -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=ON \
    -DSORVANE_SANITIZE=ON >/dev/null
cmake --build "$sanitize" -j "$jobs" --target sorvane_module host_multichannel
runtimes="$sanitize/roots/runtimes"
mkdir -p "$runtimes"
preload=""
for rt in asan ubsan; do
    lib="$(readlink -f "$(g++ -print-file-name=lib$rt.so)")"
    cp "$lib" "$runtimes/"
    preload="$preload $runtimes/$(basename "$lib")"
done
SORVANE_PD_PRELOAD="${preload# }" ASAN_OPTIONS=detect_leaks=0 PATH="$bin:$PATH" \
    "$sanitize/tests/host_multichannel"
