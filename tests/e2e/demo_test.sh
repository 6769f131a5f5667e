#!/usr/bin/env bash
# scripts/demo.sh on the built module: it shows the command it runs, writes
# its eight WAV files, and none of them comes near full scale.
#   demo_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build="$1" src="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$src/scripts/demo.sh" --no-build "$build" "$tmp/out" >"$tmp/log" 2>&1 \
    || { echo "demo failed:"; cat "$tmp/log"; exit 1; }
fail=0
grep -q "^running: timeout 60 pd -nogui -batch .* -open $tmp/out/demo.pd\$" "$tmp/log" \
    || { echo "command not shown"; fail=1; }
n="$(ls "$tmp/out"/*.wav | wc -l)"
[ "$n" -eq 8 ] || { echo "$n WAV files"; fail=1; }
peaks="$(grep -c '^demo: .*\.wav peak ' "$tmp/log" || true)"
[ "$peaks" -eq 8 ] || { echo "$peaks peak lines"; fail=1; }
loud="$(awk '/^demo: .*\.wav peak / && !($4 < 0.9) {print}' "$tmp/log")"
[ -z "$loud" ] || { echo "at or above 0.9:"; echo "$loud"; fail=1; }
[ $fail -eq 0 ] || cat "$tmp/log"
[ $fail -eq 0 ] && echo "demo: 8 files, every peak below 0.9"
exit $fail
