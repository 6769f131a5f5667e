#!/usr/bin/env bash
# Redraw the response plots in doc/ from the filter's own coefficient design.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
sorvane_need "${SORVANE_BUILD_PACKAGES[@]}" python3-matplotlib
build="${SORVANE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target sorvane_response >/dev/null
/usr/bin/python3 "$root/scripts/plots.py" "$build/sorvane_response" "$root/doc"
echo "wrote $root/doc/magnitude.svg, $root/doc/phase.svg and $root/doc/slopes.svg"
