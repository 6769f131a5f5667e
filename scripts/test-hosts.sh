#!/usr/bin/env bash
# The module in the other Pd hosts of Debian 13 (root: scripts/debian13.sh):
#  - in the root, with nothing but a compiler, CMake and Pd's headers, the
#    build leaves the tests out (no GoogleTest) and -DSORVANE_STATIC=ON
#    makes libsorvane.a;
#  - a program with Pd compiled in through libpd (tests/libpd/libpd_pd.c),
#    linked with the shared libpd and loading the module built here, and
#    linked statically with libpd.a and libsorvane.a, runs the end-to-end
#    suites as `pd` would: one-channel renders against the root's pd bit for
#    bit, subnormals included (the libpd program does not flush them), and
#    multichannel boxes against one-channel ones; and so does the program
#    linked with the libsorvane.a that a host project compiling everything
#    with fast math (-ffast-math, -Ofast) builds with ours inside;
#  - the static library made into one object that exports nothing but its
#    entry point, as the README tells, still runs the multichannel suite;
#  - pd64, Pd with 64-bit floats, loads the module built for it from this
#    machine's package, unpacked, and its renders rounded to float are the
#    32-bit pd's bit for bit (the one-channel and multichannel suites; not
#    the cascades, whose sections hand doubles on in pd64).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
sorvane_need "${SORVANE_BUILD_PACKAGES[@]}" googletest libgtest-dev mmdebstrap
build="${SORVANE_BUILD_DIR:-$root/build}"
jobs="$(nproc 2>/dev/null || echo 2)"
. "$root/scripts/debian13.sh"
sorvane_trixie_root
bin="$build/roots/bin"
sorvane_root_command pd "$root:$build" /usr/bin/pd -nrt
sorvane_root_command in-root "$root:$build" /usr/bin/env
made="$build/trixie"        # what is built in the root
mkdir -p "$made"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs" --target sorvane_module sorvane_module64 host_e2e host_multichannel

# a bare machine: the tests are left out with a word, and the library builds
rm -rf "$made/bare"
"$bin/in-root" cmake -S "$root" -B "$made/bare" >"$made/bare.log" 2>&1 \
    || { echo "configure without GoogleTest failed:"; cat "$made/bare.log"; exit 1; }
grep -q "GoogleTest not found.*tests left out" "$made/bare.log" \
    || { echo "no word about the tests left out:"; cat "$made/bare.log"; exit 1; }
"$bin/in-root" cmake -S "$root" -B "$made/static" -DSORVANE_STATIC=ON >/dev/null
"$bin/in-root" cmake --build "$made/static" -j "$jobs"
# the library built inside a host project that compiles with fast math
# (tests/build/fast_math_host), with the root's compiler
fast="-ffast-math -O3"
"$bin/in-root" cmake -S "$root/tests/build/fast_math_host" -B "$made/fast" \
    -DSORVANE_SOURCE_DIR="$root" -DSORVANE_STATIC=ON -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_C_FLAGS=$fast" "-DCMAKE_CXX_FLAGS=$fast" \
    "-DCMAKE_C_FLAGS_RELEASE=-Ofast -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-Ofast -DNDEBUG" \
    >"$made/fast.log" 2>&1 || { echo "fast-math host: configure failed:"; cat "$made/fast.log"; exit 1; }
grep -q '^-- sorvane~: CMAKE_CXX_FLAGS is .*exact IEEE' "$made/fast.log" \
    || { echo "fast-math host: no word that ours stay exact:"; cat "$made/fast.log"; exit 1; }
"$bin/in-root" cmake --build "$made/fast" -j "$jobs" >/dev/null

# the hosts
libpd_pd="$root/tests/libpd/libpd_pd.c"
"$bin/in-root" gcc -O2 -I/usr/include/pd "$libpd_pd" -o "$made/libpd_shared" -lpd
linked() {   # linked OUT OBJECTS...: the program with the filter linked in
    "$bin/in-root" g++ -O2 -DSORVANE_LINKED -I/usr/include/pd -x c "$libpd_pd" -x none \
        -o "$1" "${@:2}" -Wl,-Bstatic -lpd -Wl,-Bdynamic -lm -ldl -lpthread
}
linked "$made/libpd_static" "$made/static/libsorvane.a"
linked "$made/libpd_fast" "$made/fast/libsorvane.a"
"$bin/in-root" ld -r --whole-archive "$made/static/libsorvane.a" -o "$made/sorvane.o"
"$bin/in-root" objcopy --keep-global-symbol=sorvane_tilde_setup "$made/sorvane.o"
globals="$(nm -g --defined-only "$made/sorvane.o" | awk '{print $3}')"
[ "$globals" = sorvane_tilde_setup ] || { echo "one object exports more:"; echo "$globals"; exit 1; }
linked "$made/libpd_local" "$made/sorvane.o"
for h in shared static fast local; do
    sorvane_root_command "libpd_$h" "$root:$build" "$made/libpd_$h"
done
echo "host: $(PATH="$bin:$PATH" pd -version 2>&1 | head -n 1); libpd $("$bin/in-root" dpkg-query -W -f='${Version}' libpd0)"

# The module is found on the path or linked in (then the path is empty).
# Pd's own search path (the user's externals folder) is not libpd's.
empty="$(mktemp -d)" tmp="$(mktemp -d)"
trap 'rm -rf "$empty" "$tmp"' EXIT
for h in shared static fast; do
    dir="$build"
    [ $h = shared ] || dir="$empty"
    echo "== libpd, $h"
    PATH="$bin:$PATH" SORVANE_E2E_PD="$bin/libpd_$h" SORVANE_E2E_MODULE_DIR="$dir" \
        SORVANE_E2E_UNFLUSHED=1 "$build/tests/host_e2e" --gtest_filter=-Host.LoadsFromTheUserExternalsFolder --gtest_brief=1
    PATH="$bin:$PATH" SORVANE_E2E_PD="$bin/libpd_$h" SORVANE_E2E_MODULE_DIR="$dir" \
        "$build/tests/host_multichannel" --gtest_brief=1
done
echo "== libpd, the library as one object"
PATH="$bin:$PATH" SORVANE_E2E_PD="$bin/libpd_local" SORVANE_E2E_MODULE_DIR="$empty" \
    "$build/tests/host_multichannel" --gtest_brief=1

sorvane_root_command pd64 "$root:$build" /usr/bin/pd64 -nrt
"$root/scripts/package.sh" --no-build "$build" "$tmp/package" >/dev/null
unzip -q "$tmp/package/"*.dek -d "$tmp/unpacked"
echo "== $(PATH="$bin:$PATH" pd64 -version 2>&1 | head -n 1), from $(cd "$tmp/package" && ls *.dek)"
# (a cascade in pd64 hands each section's output on in doubles, as pd64
# does between boxes, so it is not the 32-bit pd's to the bit: the unit
# test Pd64.CascadesHandDoublesOn checks that arithmetic)
PATH="$bin:$PATH" SORVANE_E2E_PD="$bin/pd64" SORVANE_E2E_MODULE_DIR="$tmp/unpacked/sorvane~" \
    SORVANE_E2E_STORES_ALL=finite "$build/tests/host_e2e" \
    --gtest_filter=-Host.LoadsFromTheUserExternalsFolder:HostCascade.RendersAsInProcess \
    --gtest_brief=1
PATH="$bin:$PATH" SORVANE_E2E_PD="$bin/pd64" SORVANE_E2E_MODULE_DIR="$tmp/unpacked/sorvane~" \
    SORVANE_E2E_STORES_ALL=finite "$build/tests/host_multichannel" --gtest_brief=1
