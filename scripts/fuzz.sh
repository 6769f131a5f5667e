#!/usr/bin/env bash
# Fuzz sorvane~ in the real host, with any seed and for any time:
#   scripts/fuzz.sh [--build DIR] [--seed N] [--duration SECONDS | --rounds N]
#                   [--boxes N] [--messages N] [--keep]
# Rounds use seeds N, N+1, ...; a failing round keeps its patch and message
# list in /tmp and prints where.  The build directory (default ./build) is
# brought up to date first; a sanitizer build (-DSORVANE_SANITIZE=ON) runs the
# host with the sanitizer runtimes preloaded.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        *) args+=("$1"); shift ;;
    esac
done
case " ${args[*]-} " in
    *" --duration "*|*" --rounds "*) ;;
    *) args+=(--duration 60) ;;
esac
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target sorvane_module >/dev/null
preload=""
if grep -q '^SORVANE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    cxx="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")"
    preload="$("$cxx" -print-file-name=libasan.so) $("$cxx" -print-file-name=libubsan.so)"
fi
exec python3 "$root/tests/fuzz/sorvane_fuzz.py" --module-dir "$build" \
    --preload "$preload" "${args[@]}"
