#!/usr/bin/env bash
# What the help patch's live graph costs the DSP ticks that carry it: the
# patch runs off-line with DSP on for a stretch of audio, in interleaved
# rounds, three ways: as it is; without drawing (nothing receives the
# measured blocks); and with the measuring subpatch switched off too (its
# [block~] made a [switch~], which starts off).  Over the measured blocks
# the differences give the tick that measures (its FFT and filter block)
# and the later tick that draws the points, each beyond an ordinary tick.
# Prints the median and the range of the rounds.
#
#   scripts/help-tick-cost.sh [HELP_PATCH]     (default: the one in ./build)
#   ROUNDS=9 SECONDS_AUDIO=100 CORES=8-14 SR=48000 scripts/help-tick-cost.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
sorvane_need "${SORVANE_BUILD_PACKAGES[@]}"
build="${SORVANE_BUILD_DIR:-$root/build}"
ROUNDS="${ROUNDS:-9}"
SECS="${SECONDS_AUDIO:-100}"
CORES="${CORES:-8-14}"
SR="${SR:-48000}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target sorvane_module >/dev/null
help="${1:-$build/sorvane~-help.pd}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
read -r size overlap < <(sed -n 's/^#X obj [0-9]* [0-9]* block~ \([0-9]*\) \([0-9]*\);$/\1 \2/p' "$help")
[ -n "$size" ] || { echo "no block~ in $help" >&2; exit 1; }
hop=$((size / overlap))
mkdir -p "$work/on" "$work/nodraw" "$work/off"
cp "$help" "$work/on/sorvane~-help.pd"
sed 's/ r \\$0-measured;$/ r \\$0-measured-unheard;/' "$help" >"$work/nodraw/sorvane~-help.pd"
sed 's/^\(#X obj [0-9]* [0-9]*\) block~ /\1 switch~ /' "$work/nodraw/sorvane~-help.pd" \
    >"$work/off/sorvane~-help.pd"
cmp -s "$help" "$work/nodraw/sorvane~-help.pd" && { echo "no receiver of the measured blocks" >&2; exit 1; }
# DSP on at load, quit after SECS of audio
cat >"$work/run.pd" <<PD
#N canvas 0 0 300 200 12;
#X obj 20 20 loadbang;
#X msg 20 45 \; pd dsp 1;
#X obj 120 20 loadbang;
#X obj 120 45 delay $((SECS * 1000));
#X msg 120 70 \; pd quit;
#X connect 0 0 1 0;
#X connect 2 0 3 0;
#X connect 3 0 4 0;
PD
run() {
    local s e
    s=$(date +%s%N)
    taskset -c "$CORES" pd -nogui -batch -noaudio -noprefs -r "$SR" -path "$build" \
        -open "$work/$1/sorvane~-help.pd" -open "$work/run.pd" >/dev/null 2>&1
    e=$(date +%s%N)
    echo $(( (e - s) / 1000 ))
}
blocks=$((SECS * SR / hop))
ticks=$((SECS * SR / 64))
for r in $(seq "$ROUNDS"); do
    on=$(run on) nodraw=$(run nodraw) off=$(run off)
    echo "$on $nodraw $off"
done | awk -v b="$blocks" -v t="$ticks" -v n="$size" -v o="$overlap" -v sr="$SR" '
    { m[NR] = ($2 - $3) / b / 1000; d[NR] = ($1 - $2) / b / 1000; tk[NR] = $3 / t / 1000
      c[NR] = ($1 - $3) / (t * 64 / sr * 1e6) * 100 }
    function med(a, k,   i, j, x) {
        for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (a[j] < a[i]) { x = a[i]; a[i] = a[j]; a[j] = x }
        return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2 }
    END {
        k = NR
        printf "measuring block %d overlapped %d, %d blocks in %d ticks, %d rounds\n", n, o, b, t, k
        x = med(m, k); printf "the measuring tick: median %.3f ms, range %.3f to %.3f\n", x, m[1], m[k]
        x = med(d, k); printf "the drawing tick: median %.3f ms, range %.3f to %.3f\n", x, d[1], d[k]
        x = med(tk, k); printf "an ordinary tick of the patch: median %.4f ms, range %.4f to %.4f\n", x, tk[1], tk[k]
        x = med(c, k); printf "average load of the measurement: median %.2f%% of one core, range %.2f to %.2f\n", x, c[1], c[k]
    }'
