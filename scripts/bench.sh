#!/usr/bin/env bash
# In-host benchmark: N filters fed by noise~ in the real Pd, run off-line for
# a fixed stretch of audio.  Each case's wall time less that of a patch with
# the same sources and no filters, in the same round, gives nanoseconds per
# instance-sample, next to Pd's biquad~ and vcf~ and cyclone's svf~; each
# figure and ratio is the median of the rounds, with their range.
#
#   scripts/bench.sh            build in ./build, then measure
#   N=100 SECONDS_AUDIO=10 ROUNDS=5 SR=48000 scripts/bench.sh
#   MICRO=1 scripts/bench.sh    also run the micro-benchmark of the block routines
#   ONLY="ctl siglp" scripts/bench.sh   only these cases (and the empty patch)
#   BEFORE=dir scripts/bench.sh  each sorvane~ case also with the module in dir
#                               (an earlier build), in the same rounds
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
. "$root/scripts/bench-common.sh"
sorvane_need "${SORVANE_BUILD_PACKAGES[@]}" pd-cyclone libbenchmark-dev

N="${N:-100}"
SECS="${SECONDS_AUDIO:-10}"
ROUNDS="${ROUNDS:-5}"
SR="${SR:-48000}"
build="${SORVANE_BUILD_DIR:-$root/build}"
cyclone="${CYCLONE_DIR:-/usr/lib/pd/extra/cyclone}"

# the module as it is now, and the micro-benchmark (build/bench/bench_filter)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j "${SORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null
[ -f "$cyclone/svf~.pd_linux" ] || { echo "no svf~ in $cyclone" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# biquad~ coefficients (fb1 fb2 ff1 ff2 ff3) of the lowpass at 1000 Hz, Q 0.7
biquad_args="$(awk -v sr="$SR" 'BEGIN {
    w = 6.283185307179586 * 1000 / sr; c = cos(w); al = sin(w) / (2 * 0.7);
    a0 = 1 + al;
    printf "%.9g %.9g %.9g %.9g %.9g", 2 * c / a0, -(1 - al) / a0,
        (1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0 }')"

# patch NAME OBJECT INLETS: N copies of OBJECT; INLETS lists what feeds
# inlets 1.. (sweep, q, gain, f0: the sources below), "-" for nothing
patch() {
    local name="$1" obj="$2"; shift 2
    local f="$work/$name.pd"
    {
        echo "#N canvas 0 0 600 400 10;"
        echo "#X obj 10 10 loadbang;"                   # 0
        echo "#X msg 10 30 \\; pd dsp 1;"               # 1
        echo "#X obj 10 50 delay $((SECS * 1000));"     # 2
        echo "#X msg 10 70 \\; pd quit;"                # 3
        echo "#X obj 10 90 noise~;"                     # 4
        echo "#X obj 100 90 osc~ 0.5;"                  # 5: the sweep, 200..5000 Hz
        echo "#X obj 100 110 *~ 2400;"                  # 6
        echo "#X obj 100 130 +~ 2600;"                  # 7
        echo "#X obj 200 90 sig~ 0.7;"                  # 8: q
        echo "#X obj 250 90 sig~ 6;"                    # 9: gain
        echo "#X obj 300 90 sig~ 1000;"                 # 10: constant frequency
        echo "#X obj 400 90 sig~ 0;"                    # 11: zero gain
        echo "#X obj 450 90 osc~ 0.3;"                  # 12: a moving gain, -6..18 dB
        echo "#X obj 450 110 *~ 12;"                    # 13
        echo "#X obj 450 130 +~ 6;"                     # 14
        echo "#X obj 550 90 osc~ 0.4;"                  # 15: a moving Q, 0.7..20
        echo "#X obj 550 110 *~ 9.65;"                  # 16
        echo "#X obj 550 130 +~ 10.35;"                 # 17
        local i
        if [ -n "$obj" ]; then
            for ((i = 0; i < N; i++)); do
                echo "#X obj $((10 + i % 20 * 25)) $((200 + i / 20 * 20)) $obj;"
            done
        fi
        echo "#X connect 0 0 1 0;"
        echo "#X connect 0 0 2 0;"
        echo "#X connect 2 0 3 0;"
        echo "#X connect 5 0 6 0;"
        echo "#X connect 6 0 7 0;"
        echo "#X connect 12 0 13 0;"
        echo "#X connect 13 0 14 0;"
        echo "#X connect 15 0 16 0;"
        echo "#X connect 16 0 17 0;"
        if [ -n "$obj" ]; then
            for ((i = 0; i < N; i++)); do
                local k=$((18 + i)) inlet=1 src
                echo "#X connect 4 0 $k 0;"
                for src in "$@"; do
                    case "$src" in
                        sweep) echo "#X connect 7 0 $k $inlet;" ;;
                        q) echo "#X connect 8 0 $k $inlet;" ;;
                        gain) echo "#X connect 9 0 $k $inlet;" ;;
                        f0) echo "#X connect 10 0 $k $inlet;" ;;
                        g0) echo "#X connect 11 0 $k $inlet;" ;;
                        gsweep) echo "#X connect 14 0 $k $inlet;" ;;
                        qsweep) echo "#X connect 17 0 $k $inlet;" ;;
                    esac
                    inlet=$((inlet + 1))
                done
            done
        fi
    } >"$f"
}

# name | object | inlets | label
cases=(
    "empty||-|no filter (subtracted)"
    "ctl|sorvane~ lowpass 1000 0.7|-|sorvane~ control, lowpass 1000 0.7"
    "biquad|biquad~ $biquad_args|-|biquad~, same lowpass"
    "sigconst|sorvane~ lowpass|f0 q g0|sorvane~ signal, lowpass, constant"
    "siglp|sorvane~ lowpass|sweep q g0|sorvane~ signal, lowpass, moving"
    "vcf|vcf~ 0.7|sweep|vcf~, moving"
    "svf|svf~ 1000 0.5|sweep|cyclone svf~, moving"
    "sigpk|sorvane~ peaking|sweep q gain|sorvane~ signal, peaking 6 dB, moving"
    "sighs|sorvane~ highshelf|sweep q gain|sorvane~ signal, highshelf 6 dB, moving"
    "sigpkg|sorvane~ peaking|sweep q gsweep|sorvane~ signal, peaking, gain moving too"
    "sighsg|sorvane~ highshelf|sweep q gsweep|sorvane~ signal, highshelf, gain moving too"
    "svfctl|sorvane~ -svf lowpass 1000 0.7|-|sorvane~ -svf control, lowpass 1000 0.7"
    "svflp|sorvane~ -svf lowpass|sweep q g0|sorvane~ -svf signal, lowpass, moving"
    "sigq|sorvane~ lowpass|sweep qsweep g0|sorvane~ signal, lowpass, Q moving too"
    "svfq|sorvane~ -svf lowpass|sweep qsweep g0|sorvane~ -svf signal, lowpass, Q moving too"
    "svfpkg|sorvane~ -svf peaking|sweep q gsweep|sorvane~ -svf signal, peaking, gain moving too"
    "ctl4|sorvane~ -order 4 lowpass 1000 0.7|-|sorvane~ -order 4 control, lowpass"
    "ctl8|sorvane~ -order 8 lowpass 1000 0.7|-|sorvane~ -order 8 control, lowpass"
    "sig4|sorvane~ -order 4 lowpass|sweep q g0|sorvane~ -order 4 signal, lowpass, moving"
    "sig8|sorvane~ -order 8 lowpass|sweep q g0|sorvane~ -order 8 signal, lowpass, moving"
)

if [ -n "${ONLY:-}" ]; then
    kept=()
    for c in "${cases[@]}"; do
        case " empty $ONLY " in *" ${c%%|*} "*) kept+=("$c") ;; esac
    done
    cases=("${kept[@]}")
fi

declare -A label
runs=()
for c in "${cases[@]}"; do
    IFS='|' read -r name obj inlets text <<<"$c"
    runs+=("$name")
    if [ -n "${BEFORE:-}" ] && [[ "$obj" == sorvane~* ]]; then
        runs+=("$name.before")
        label[$name.before]="$text (before)"
    fi
    [ "$inlets" = "-" ] && inlets=""
    # shellcheck disable=SC2086
    patch "$name" "$obj" $inlets
    label[$name]="$text"
done

# runpd NAME: wall time of the case's patch; NAME.before: with the module in $BEFORE
runpd() {
    local dir="$build"
    [[ "$1" == *.before ]] && dir="$BEFORE"
    timed "$work/$1.log" pd -nogui -batch -noaudio -r "$SR" -nostdpath -path "$dir" \
        -path "$cyclone" -open "$work/${1%.before}.pd"
}

# each round's figures are that round's wall times less its empty patch's
rounds

samples=$((N * SECS * SR))
# per-round values of a case (ns per instance-sample), or of a ratio of two
per_round() {
    local r
    for ((r = 0; r < ROUNDS; r++)); do
        awk -v t="${wall[$1,$r]}" -v e="${wall[empty,$r]}" -v n="$samples" \
            'BEGIN { printf "%.6f\n", (t - e) / n * 1e9 }'
    done
}
echo "pd: $(pd -version 2>&1 | head -1 | cut -d' ' -f1); $N instances, $SECS s at $SR Hz, median of $ROUNDS interleaved rounds [low-high]"
printf "%-44s %22s\n" "case" "ns/inst-smp"
for name in "${runs[@]}"; do
    [ "$name" = empty ] && continue
    printf "%-44s %22s\n" "${label[$name]}" "$(per_round "$name" | summary '%.2f [%.2f-%.2f]')"
done

echo
printf "%-44s %22s %8s\n" "ratio" "value" "goal"
# (the ratios of cases left out by ONLY are not printed; with BEFORE, the
# same ratio of the earlier module follows, its other cases' own figures
# where it has no run of them)
has() { [ -n "${wall[$1,0]:-}" ]; }
ratio() {
    has "$2" && has "$3" || return 0
    printf "%-44s %22s %8s\n" "$1" "$(per_round_ratio "$2" "$3" | summary '%.2f [%.2f-%.2f]')" "<= $4"
    if has "$2.before"; then
        local b="$3"
        has "$3.before" && b="$3.before"
        printf "%-44s %22s\n" "  (before)" "$(per_round_ratio "$2.before" "$b" | summary '%.2f [%.2f-%.2f]')"
    fi
}
ratio "control / biquad~" ctl biquad 1.0
ratio "signal constant / control" sigconst ctl 1.2
ratio "signal lowpass moving / vcf~ moving" siglp vcf 1.0
ratio "signal lowpass moving / control" siglp ctl 1.6
ratio "signal lowpass moving / svf~ moving" siglp svf 0.8
ratio "signal peaking moving / lowpass moving" sigpk siglp 1.15
ratio "signal highshelf moving / lowpass moving" sighs siglp 1.15
ratio "peaking, gain moving too / fixed gain" sigpkg sigpk 1.5
ratio "highshelf, gain moving too / fixed gain" sighsg sighs 1.5
ratio "-svf control / control" svfctl ctl 1.15
ratio "-svf lowpass moving / lowpass moving" svflp siglp 1.5
ratio "-svf lowpass, Q moving too / default" svfq sigq 1.5
ratio "-svf peaking, gain moving too / default" svfpkg sigpkg 1.5
ratio "-order 4 control / order 2" ctl4 ctl "-"
ratio "-order 8 control / order 2" ctl8 ctl 1.5
ratio "-order 4 lowpass moving / order 2" sig4 siglp "-"
ratio "-order 8 lowpass moving / order 2" sig8 siglp 2.0

if [ -n "${MICRO:-}" ]; then
    echo
    "$build/bench/bench_filter" --benchmark_min_time=0.2
fi
