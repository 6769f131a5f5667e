#!/usr/bin/env bash
# Build the module and run the demo patch in the real Pd host: noise and a
# saw through eight sorvane~ filters (both variants), written as WAV files
# into build/demo, with peak and RMS printed for each.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
sorvane_need "${SORVANE_BUILD_PACKAGES[@]}"
build="${SORVANE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target sorvane_module
out="$build/demo"
rm -rf "$out" && mkdir -p "$out"
# soundfiler writes beside the patch, so the patch runs from the output folder
cp "$root/examples/demo.pd" "$root/examples/capture.pd" "$out/"
echo "running: pd -nogui -batch -noaudio -noprefs -path $build -open $out/demo.pd"
timeout 60 pd -nogui -batch -noaudio -noprefs -stderr -r 48000 -path "$build" \
    -open "$out/demo.pd" 2>&1 | grep -v 'biggest amplitude'
echo "wrote $(ls "$out"/*.wav | wc -l) files to $out:"
ls -l "$out"/*.wav | awk '{print "  " $NF " (" $5 " bytes)"}'
