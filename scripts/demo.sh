#!/usr/bin/env bash
# Build the module (and the response printer that doc/responses.md names)
# and run the batch demo in the real Pd host: noise and a
# saw through eight sorvane~ filters (both variants), written as WAV files
# into build/demo, with peak and RMS printed for each.
#   scripts/demo.sh [--no-build BUILD_DIR [OUT_DIR]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
build="${SORVANE_BUILD_DIR:-$root/build}"
if [ "${1:-}" = "--no-build" ]; then
    build="$(realpath -m "${2:?build folder}")"
    out="$(realpath -m "${3:-$build/demo}")"
    command -v pd >/dev/null || sorvane_need puredata-core
else
    sorvane_need "${SORVANE_BUILD_PACKAGES[@]}"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF >/dev/null
    cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target sorvane_module sorvane_response
    out="$build/demo"
fi
rm -rf "$out" && mkdir -p "$out"
# soundfiler writes beside the patch, so the patch runs from the output folder
cp "$root/scripts/demo/demo.pd" "$root/scripts/demo/capture.pd" "$out/"
cmd=(timeout 60 pd -nogui -batch -noaudio -noprefs -stderr -r 48000 -path "$build"
    -open "$out/demo.pd")
echo "running: ${cmd[*]}"
"${cmd[@]}" 2>&1 | grep -v 'biggest amplitude'
echo "wrote $(ls "$out"/*.wav | wc -l) files to $out:"
ls -l "$out"/*.wav | awk '{print "  " $NF " (" $5 " bytes)"}'
