#!/usr/bin/env bash
# The slow suite: the module for every other platform, tested in that
# platform's real Pd wherever this machine can run it.
#   - Raspberry Pi (arm64, armv7): the cross-built module in Debian's own
#     arm Pd under qemu-user, and the unit tests under qemu;
#   - Windows (amd64): the module in a Windows Pd built from Debian's
#     puredata source, under wine, and the unit tests under wine;
#   - both: every end-to-end scenario of the native suite, each render also
#     rendered by this machine's Pd and compared with it bit for bit;
#   - macOS: built and checked by reading the bundle (nothing here runs it).
# The ARM roots, the Windows Pd and the macOS compiler are kept under the
# build folder between runs.
#   scripts/test-platforms.sh [TARGET...]   (default: all of them)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
. "$root/scripts/platforms.sh"
build="${SORVANE_BUILD_DIR:-$root/build}"
cache="$build/platforms"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(linux-arm64 linux-armv7 windows-amd64 macos)

need=(googletest libgtest-dev python3)
for t in "${targets[@]}"; do
    need+=($(sorvane_target_packages "$t"))
    case "$t" in
        linux-arm*) need+=(qemu-user-static mmdebstrap) ;;
        windows-*) need+=(wine wine64 dpkg-dev make) ;;
    esac
done
sorvane_need "${SORVANE_BUILD_PACKAGES[@]}" "${need[@]}"

step() {   # step NAME COMMAND...: run it, say how long it took
    local t0=$SECONDS rc=0
    echo "== $1"
    shift
    "$@" || rc=$?
    echo "   $(($SECONDS - t0)) s$([ $rc -eq 0 ] || echo ", FAILED")"
    return $rc
}

# this machine's build: its Pd renders every scenario for comparison
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=ON >/dev/null
cmake --build "$build" -j "$(sorvane_jobs)" --target host_e2e sorvane_module >/dev/null
mkdir -p "$cache"

# the deken package of TARGET from its build, unpacked into
# $cache/installed-TARGET: the module the end-to-end tests load
package() {
    local t="$1" dek unpacked="$cache/installed-$1" f
    dek="$(bash "$root/scripts/package.sh" --no-build --target "$t" "$cache" "$cache/packages")"
    (cd "$cache/packages" && sha256sum --quiet -c "$(basename "$dek").sha256")
    rm -rf "$unpacked"
    unzip -q "$dek" -d "$unpacked"
    for f in "$(sorvane_module_file "$t")" "$(sorvane_module_file "$t" 64)" sorvane~-help.pd \
        README.md LICENSE include/sorvane_mathlib.h; do
        [ -f "$unpacked/sorvane~/$f" ] || { echo "missing in $dek: sorvane~/$f"; return 1; }
    done
    # the name tells both: Pd with 32-bit and with 64-bit floats
    case "$(basename "$dek")" in
        "sorvane~[v"*"]$(sorvane_deken_platform "$t" 32 64).dek") ;;
        *) echo "$dek: not named for both modules"; return 1 ;;
    esac
    grep -q "^sorvane~	." "$dek.txt" || { echo "no objects file beside $dek"; return 1; }
    [ "$(ls "$unpacked")" = "sorvane~" ] || { echo "$dek holds more than sorvane~/"; return 1; }
}

# e2e TARGET PD [STORES_ALL [GTEST_FILTER]]
e2e() {
    SORVANE_E2E_PD="$2" SORVANE_E2E_MODULE_DIR="$cache/installed-$1/sorvane~" \
        SORVANE_E2E_STORES_ALL="${3:-0}" \
        "$build/tests/host_e2e" --gtest_brief=1 --gtest_filter="${4:-*}"
}
unit() { (cd "$cache/$1" && ctest --output-on-failure -j "$(sorvane_jobs)" | tail -n 3); }
quietly() { "$@" >/dev/null; }

status=0
for t in "${targets[@]}"; do
    case "$t" in
        linux-arm64|linux-armv7)
            arch=arm64; stores=1
            # Debian's arm64 Pd stores NaN, infinities and tiny values as they are
            [ "$t" = linux-armv7 ] && arch=armhf stores=0
            step "$t: build with unit tests" quietly sorvane_build_target "$t" "$cache" ON
            step "$t: package" package "$t"
            r="$(sorvane_arm_root $arch "$cache")"
            step "$t: unit tests under qemu" unit "$t" || status=1
            step "$t: end to end in Debian's $arch Pd under qemu" \
                e2e "$t" "$(sorvane_arm_pd $arch "$r" "$t")" $stores || status=1
            ;;
        windows-amd64)
            step "$t: build with unit tests" quietly sorvane_build_target "$t" "$cache" ON
            step "$t: package" package "$t"
            step "$t: Windows Pd from Debian's source" quietly sorvane_windows_pd "$cache"
            winpd="$(sorvane_windows_pd "$cache")"
            sorvane_wine_env "$cache"
            for size in 32 64; do
                step "$t: exports and imports ($size-bit floats)" \
                    python3 "$root/tests/exports/check_foreign.py" windows \
                    "$cache/installed-$t/sorvane~/$(sorvane_module_file "$t" $size)" \
                    "$root/tests/exports" /usr/include/pd/m_pd.h || status=1
            done
            step "$t: unit tests under wine" unit "$t" || status=1
            # (Windows Pd has no ~/pd-externals: that one test is Linux's)
            step "$t: end to end in the Windows Pd under wine" \
                e2e "$t" "wine $winpd/pd.com" 0 "-Host.LoadsFromTheUserExternalsFolder" || status=1
            ;;
        macos)
            step "$t: universal bundle" quietly sorvane_build_target macos "$cache"
            step "$t: package" package "$t"
            zig="$(sorvane_zig "$cache")"
            for size in 32 64; do
                step "$t: architectures, names, libraries, signature ($size-bit floats)" \
                    python3 "$root/tests/exports/check_foreign.py" macos \
                    "$cache/installed-$t/sorvane~/$(sorvane_module_file "$t" $size)" \
                    "$root/tests/exports" /usr/include/pd/m_pd.h \
                    "$(dirname "$zig")/lib/libc/darwin/libSystem.11.tbd" || status=1
            done
            ;;
        *) echo "no tests for $t"; status=1 ;;
    esac
done
exit $status
