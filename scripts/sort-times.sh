#!/usr/bin/env bash
# How long the library's sorts take on the inputs that decide their cost,
# measured on this machine with the built module: the figures in
# mathlib/sorvane_mathlib.h and doc/library.md come from here.
#   scripts/sort-times.sh [BUILD_DIR] [SECONDS]   (a size is skipped once a
#   case of it took longer than SECONDS, 60 by default)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-${SORVANE_BUILD_DIR:-$root/build}}")"
module="$build/sorvane~.pd_linux"
[ -f "$module" ] || { echo "no $module: build first (scripts/demo.sh builds it)" >&2; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cc -std=c99 -O2 -ffp-contract=off -I"$root/mathlib" "$root/tools/sort_times.c" \
    -L"$build" -l:sorvane~.pd_linux -Wl,--allow-shlib-undefined -Wl,-rpath,"$build" \
    -lm -o "$tmp/sort_times"
"$tmp/sort_times" "${2:-60}"
