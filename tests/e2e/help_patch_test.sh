#!/usr/bin/env bash
# The help patch in the real host: it opens with no console error, and its
# live graph, driven through the patch's own controls by help_graph.pd,
# matches the response that sorvane_response computes from the design.
#   help_patch_test.sh PD BUILD_DIR
set -euo pipefail
pd="$1" build="$2"
here="$(cd "$(dirname "$0")" && pwd)"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
sr=48000

timeout 120 "$pd" -nogui -batch -noaudio -noprefs -stderr -r $sr -path "$build" \
    -open "$build/sorvane~-help.pd" -open "$here/help_graph.pd" >"$log" 2>&1 || {
    echo "pd failed:"; cat "$log"; exit 1; }

# Pd before 0.54 has no [snake~]: the boxes of the multichannel example stay
# empty there, and say so
expected=(-e '^ *sorvane~: biquad filter' -e '^graph: ')
if ! "$pd" -version 2>&1 | grep -qE 'Pd-(0\.(5[4-9]|[6-9][0-9])|[1-9])'; then
    expected+=(-e '^verbose(0): snake~ ' -e "^verbose(1): ... couldn't create$")
fi
fail=0
grep -q '^ *sorvane~: biquad filter - v1.0 - Quorvath$' "$log" \
    || { echo "no announcement on the console"; fail=1; }
if grep -v "${expected[@]}" "$log" | grep -q .; then
    echo "unexpected console output:"
    grep -v "${expected[@]}" "$log"
    fail=1
fi

# the cases of help_graph.pd, in order; points i of the graph are at
# 10 * 10^(i/100) Hz and hold dB clipped to the graph's range -60..30
cases=("bandpass 1000 4 0" "peaking 1000 1 6" "highpass 1000 0.707 0"
       "lowshelf 200 0.707 -12" "notch 3000 2 0")
points=(50 100 150 200 250 300)
mapfile -t graphs < <(grep '^graph: ' "$log")
[ ${#graphs[@]} -eq ${#cases[@]} ] \
    || { echo "expected ${#cases[@]} graphs, got ${#graphs[@]}"; exit 1; }
for k in "${!cases[@]}"; do
    freqs=()
    for i in "${points[@]}"; do freqs+=("$(awk -v i=$i 'BEGIN{printf "%.6f", 10*10^(i/100)}')"); done
    # shellcheck disable=SC2086
    want="$("$build/sorvane_response" ${cases[$k]} $sr "${freqs[@]}" | cut -f2 | tr '\n' ' ')"
    got="$(echo "${graphs[$k]}" | awk -v p="${points[*]}" \
        '{n = split(p, ix, " "); for (j = 1; j <= n; j++) printf "%s ", $(ix[j] + 2)}')"
    bad="$(awk -v w="$want" -v g="$got" 'BEGIN {
        n = split(w, a, " "); split(g, b, " ")
        for (j = 1; j <= n; j++) {
            e = a[j] < -60 ? -60 : (a[j] > 30 ? 30 : a[j])
            d = b[j] - e; if (d < 0) d = -d
            if (d > 0.05) printf "point %d: graph %s dB, design %.3f dB; ", j, b[j], e
        } }')"
    if [ -n "$bad" ]; then echo "${cases[$k]}: $bad"; fail=1; fi
done
[ $fail -eq 0 ] && echo "help patch: clean console, graph matches the design in ${#cases[@]} cases"
exit $fail
