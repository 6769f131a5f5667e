#!/usr/bin/env bash
# What the help patch's graph costs the DSP ticks.  The patch runs off-line
# with DSP on for a stretch of audio next to a probe that takes the real
# time between one tick's [bang~] and the next's: one DSP tick and the
# clocks before it.  A patch whose graph is measured by a subpatch under
# [block~ SIZE OVERLAP] (the graph as it was) runs that subpatch every
# hop = size/overlap samples, so its ticks fall into hop/64 phases; the two
# heaviest phases, one after the other, hold the measuring tick (its FFT)
# and the tick whose clocks draw the points.  A patch without one draws by
# plot at a change only: its ticks are reported together, and the cost of
# one plot of the graph (463 points of a box with the help's settings,
# PLOTS of them timed in one go).
# Prints, over all rounds, the mean, median and largest of each, and of all
# other ticks; the first tick of each run (where DSP starts and the chain
# is built) is left out.
#
#   scripts/help-tick-cost.sh [HELP_PATCH]     (default: the one in ./build)
#   ROUNDS=3 SECONDS_AUDIO=100 CORES=14 SR=48000 PLOTS=10000 scripts/help-tick-cost.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
sorvane_need "${SORVANE_BUILD_PACKAGES[@]}"
build="${SORVANE_BUILD_DIR:-$root/build}"
ROUNDS="${ROUNDS:-3}"
SECS="${SECONDS_AUDIO:-100}"
CORES="${CORES:-14}"
SR="${SR:-48000}"
PLOTS="${PLOTS:-10000}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target sorvane_module >/dev/null
help="${1:-$build/sorvane~-help.pd}"

read -r size overlap < <(sed -n 's/^#X obj [0-9]* [0-9]* block~ \([0-9]*\) \([0-9]*\);$/\1 \2/p' "$help") || true
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# DSP on at load; at each [bang~] the real time since the one before (the
# right inlet of [realtime] reads it, the left one starts it anew); quit
# after SECS of audio
cat >"$work/probe.pd" <<PD
#N canvas 0 0 300 200 12;
#X obj 20 20 loadbang;
#X msg 20 45 \; pd dsp 1;
#X obj 20 80 bang~;
#X obj 20 105 t b b;
#X obj 20 160 realtime;
#X obj 20 185 print tick;
#X obj 200 20 loadbang;
#X obj 200 45 delay $((SECS * 1000));
#X msg 200 70 \; pd quit;
#X connect 0 0 1 0;
#X connect 2 0 3 0;
#X connect 3 0 4 0;
#X connect 3 1 4 1;
#X connect 4 0 5 0;
#X connect 6 0 7 0;
#X connect 7 0 8 0;
PD
ticks() {
    for r in $(seq "$ROUNDS"); do
        taskset -c "$CORES" pd -nogui -batch -noaudio -noprefs -stderr -r "$SR" -path "$build" \
            -open "$help" -open "$work/probe.pd" 2>&1 | awk '/^tick: /{ if (++i > 1) print i, $2 }'
    done
}
# report NAME: the mean, median and largest of the times on stdin
report='function report(name, m, a,   i, j, x, sum, big) {
        sum = 0; big = 0
        for (i = 1; i <= m; i++) { sum += a[i]; if (a[i] > big) big = a[i] }
        for (i = 2; i <= m; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
        printf "%-20s %6d ticks: mean %.4f ms, median %.4f, largest %.3f\n", name, m, sum / m, a[int((m + 1) / 2)], big }'
if [ -z "${size:-}" ]; then
    ticks | awk -v rounds="$ROUNDS" "$report"'
        { a[NR] = $2 }
        END { printf "no measuring block: the graph is drawn by plot; %d rounds\n", rounds; report("every tick", NR, a) }'
    # PLOTS plots of the help's graph in one message chain, timed by [realtime]
    cat >"$work/plot.pd" <<PD
#N canvas 0 0 400 300 12;
#X obj 20 20 loadbang;
#X obj 20 45 t b b b;
#X obj 20 80 realtime;
#X msg 60 80 $PLOTS;
#X obj 60 105 until;
#X msg 60 130 plot \\\$1-graph 10 19952.6 50 -70;
#X obj 60 155 sorvane~ peaking 1000 0.707 6;
#X obj 20 200 print plots;
#X obj 200 20 array define \\\$0-graph 463;
#X obj 200 45 f \\\$0;
#X msg 20 230 \\; pd quit;
#X obj 20 175 t b f;
#X connect 0 0 1 0;
#X connect 1 0 2 1;
#X connect 1 1 3 0;
#X connect 1 2 2 0;
#X connect 3 0 4 0;
#X connect 4 0 9 0;
#X connect 9 0 5 0;
#X connect 5 0 6 0;
#X connect 2 0 11 0;
#X connect 11 1 7 0;
#X connect 11 0 10 0;
PD
    for r in $(seq "$ROUNDS"); do
        taskset -c "$CORES" pd -nogui -batch -noaudio -noprefs -stderr -r "$SR" -path "$build" \
            -open "$work/plot.pd" 2>&1 | awk '/^plots: /{ print $2 }'
    done | awk -v n="$PLOTS" "$report"'
        { a[NR] = $1 / n }
        END { printf "one plot of 463 points, %d plots a round:\n", n; report("one plot", NR, a) }' \
        | sed 's/ticks:/rounds:/'
    exit 0
fi
phases=$((size / overlap / 64))
ticks | awk -v p="$phases" -v n="$size" -v o="$overlap" -v rounds="$ROUNDS" '
    { t[NR] = $2; ph[NR] = $1 % p; s[ph[NR]] += $2; c[ph[NR]]++ }
    function pick(i, want) { return want >= 0 ? ph[i] == want : ph[i] != heavy && ph[i] != nxt }
    function report(name, want, sorted,   i, m, a, x, j, sum, big) {
        m = 0; sum = 0; big = 0
        for (i = 1; i <= NR; i++) if (pick(i, want)) { a[++m] = t[i]; sum += t[i]; if (t[i] > big) big = t[i] }
        if (sorted) {
            for (i = 2; i <= m; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
            printf "%-20s %6d ticks: mean %.3f ms, median %.3f, largest %.3f\n", name, m, sum / m, a[int((m + 1) / 2)], big
        } else
            printf "%-20s %6d ticks: mean %.4f ms, largest %.3f\n", name, m, sum / m, big }
    END {
        heavy = 0; for (k in s) if (s[k] / c[k] > s[heavy] / c[heavy]) heavy = k
        # the heaviest phase and the heavier of its neighbours: the first
        # of the two measures, the second draws
        b = (heavy + p - 1) % p; a = (heavy + 1) % p
        if (s[b] / c[b] > s[a] / c[a]) { nxt = heavy; heavy = b } else nxt = a
        printf "measuring block %d overlapped %d: one measurement every %d ticks; %d rounds\n", n, o, p, rounds
        report("the measuring tick", heavy, 1); report("the drawing tick", nxt, 1); report("every other tick", -1, 0)
    }'
