#!/usr/bin/env bash
# Multichannel benchmark in Debian 13's Pd 0.55: 128 channels of a
# lowpass, the control variant's or the signal variant's with one swept
# frequency (osc~, 200..5000 Hz) shared by all channels or with one for each
# channel, and in the state-variable form the control variant, the
# shared sweep, and the shared sweep with a shared moving Q; as 128 one-channel boxes or as 128/N boxes each fed one
# N-channel cable (N noise~ through snake~), for N = 1, 4, 16 and 64; at
# Pd's block of 64, or with BLOCK sources and boxes in a subpatch with a
# block~ of that size.  Each case's wall time less that of the same sources
# without filters, in the same round, gives nanoseconds per channel-sample;
# each figure and ratio is the median of the rounds with their range.
#
#   scripts/bench-bank.sh             build in ./build, then measure
#   SECONDS_AUDIO=20 ROUNDS=9 scripts/bench-bank.sh
#   VARIANTS="ctl svs" scripts/bench-bank.sh   some of: ctl sig pcs svc svs svq
#   COUNTS="16 64" scripts/bench-bank.sh       some of the channel counts
#   BLOCK="64 1024 4096" scripts/bench-bank.sh block sizes, in the same rounds
#   BEFORE=dir scripts/bench-bank.sh  the N-channel boxes also with the module
#                                     in dir (an earlier build), same rounds
# Pd runs in the root that scripts/test-multichannel.sh makes (as root), or
# in SORVANE_TRIXIE_ROOT.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/bench-common.sh"
build="${SORVANE_BUILD_DIR:-$root/build}"
trixie="${SORVANE_TRIXIE_ROOT:-$build/roots/trixie}"
SECS="${SECONDS_AUDIO:-20}"
ROUNDS="${ROUNDS:-9}"
SR=48000
CH=128
if [ ! -x "$trixie/usr/bin/pd" ]; then
    echo "no Pd 0.55 root in $trixie: run scripts/test-multichannel.sh first (as root)" >&2
    exit 1
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${SORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target sorvane_module \
    >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# patch NAME N KIND OBJ BLOCK [PC]: N noise~ into snake~ in N, and a sweep;
# KIND one (128 boxes OBJ, box j on noise~ j % N), bank (128/N boxes on the
# cable) or empty; the signal variant's boxes get the sweep and a Q of 0.7,
# or with PC a sweep of its own for each channel (N sweeps at rates apart,
# through a snake~ in N for the N-channel boxes).  At a BLOCK other than 64
# all but the first four objects lie in a subpatch with a block~ of BLOCK.
patch() {
    local name="$1" n="$2" kind="$3" obj="$4" blk="$5" pc="${6:-}" i boxes=0 extra=0
    [ "$kind" = one ] && boxes=$CH
    [ "$kind" = bank ] && boxes=$((CH / n))
    [ -n "$pc" ] && extra=$((3 * n + 1))
    {
        echo "#N canvas 0 0 600 400 10;"
        echo "#X obj 10 10 loadbang;"
        echo "#X msg 10 30 \\; pd dsp 1;"
        echo "#X obj 10 50 delay $((SECS * 1000));"
        echo "#X msg 10 70 \\; pd quit;"
        echo "#X connect 0 0 1 0;"
        echo "#X connect 0 0 2 0;"
        echo "#X connect 2 0 3 0;"
        # the subpatch's objects are numbered from 0: block~ and three
        # placeholders keep the numbers below
        if [ "$blk" != 64 ]; then
            echo "#N canvas 0 0 600 400 sub 0;"
            echo "#X obj 10 10 block~ $blk;"
            echo "#X obj 10 30 f;"
            echo "#X obj 10 50 f;"
            echo "#X obj 10 70 f;"
        fi
        for ((i = 0; i < n; i++)); do
            echo "#X obj $((10 + i % 32 * 15)) $((90 + i / 32 * 20)) noise~;"
        done
        echo "#X obj 10 150 snake~ in $n;"
        echo "#X obj 300 10 osc~ 0.5;"                   # the sweep
        echo "#X obj 300 30 *~ 2400;"
        echo "#X obj 300 50 +~ 2600;"
        echo "#X obj 300 70 sig~ 0.7;"
        if [ -n "$pc" ]; then                           # a sweep per channel
            for ((i = 0; i < n; i++)); do
                echo "#X obj 400 10 osc~ 0.$((3 + i % 7));"
                echo "#X obj 400 30 *~ 2400;"
                echo "#X obj 400 50 +~ 2600;"
            done
            echo "#X obj 400 70 snake~ in $n;"
        fi
        for ((i = 0; i < boxes; i++)); do
            echo "#X obj $((10 + i % 16 * 30)) $((200 + i / 16 * 20)) $obj;"
        done
        # a moving Q (0.7..20 at 0.4 Hz) for the svq cases, after the boxes
        local q0=""
        if [[ "$name" == svq* ]]; then
            q0=$((9 + n + extra + boxes))
            echo "#X obj 500 10 osc~ 0.4;"
            echo "#X obj 500 30 *~ 9.65;"
            echo "#X obj 500 50 +~ 10.35;"
            echo "#X connect $q0 0 $((q0 + 1)) 0;"
            echo "#X connect $((q0 + 1)) 0 $((q0 + 2)) 0;"
        fi
        for ((i = 0; i < n; i++)); do
            echo "#X connect $((4 + i)) 0 $((4 + n)) $i;"
        done
        local s0=$((5 + n)) p0=$((9 + n)) f0=$((9 + n + extra))
        echo "#X connect $s0 0 $((s0 + 1)) 0;"
        echo "#X connect $((s0 + 1)) 0 $((s0 + 2)) 0;"
        if [ -n "$pc" ]; then
            for ((i = 0; i < n; i++)); do
                echo "#X connect $((p0 + 3 * i)) 0 $((p0 + 3 * i + 1)) 0;"
                echo "#X connect $((p0 + 3 * i + 1)) 0 $((p0 + 3 * i + 2)) 0;"
                echo "#X connect $((p0 + 3 * i + 2)) 0 $((p0 + 3 * n)) $i;"
            done
        fi
        for ((i = 0; i < boxes; i++)); do
            if ! [[ "${obj##* }" =~ ^[0-9.]+$ ]]; then   # the signal variant
                if [ -z "$pc" ]; then
                    echo "#X connect $((s0 + 2)) 0 $((f0 + i)) 1;"
                elif [ "$kind" = one ]; then
                    echo "#X connect $((p0 + 3 * (i % n) + 2)) 0 $((f0 + i)) 1;"
                else
                    echo "#X connect $((p0 + 3 * n)) 0 $((f0 + i)) 1;"
                fi
                if [ -n "$q0" ]; then
                    echo "#X connect $((q0 + 2)) 0 $((f0 + i)) 2;"
                else
                    echo "#X connect $((s0 + 3)) 0 $((f0 + i)) 2;"
                fi
            fi
            if [ "$kind" = one ]; then
                echo "#X connect $((4 + i % n)) 0 $((f0 + i)) 0;"
            else
                echo "#X connect $((4 + n)) 0 $((f0 + i)) 0;"
            fi
        done
        [ "$blk" = 64 ] || echo "#X restore 10 90 pd sub;"
    } >"$work/$name.pd"
}

read -r -a counts <<<"${COUNTS:-1 4 16 64}"
read -r -a blocks <<<"${BLOCK:-64}"
read -r -a variants <<<"${VARIANTS:-ctl sig pcs svc svs svq}"
declare -A object=([ctl]="sorvane~ lowpass 1000 0.7" [sig]="sorvane~ lowpass"
    [pcs]="sorvane~ lowpass" [svc]="sorvane~ -svf lowpass 1000 0.7"
    [svs]="sorvane~ -svf lowpass" [svq]="sorvane~ -svf lowpass")
# the cases' names: variant, kind, count, _block (empty ones: pcsempty or
# empty, count, _block)
runs=()
for b in "${blocks[@]}"; do
    for n in "${counts[@]}"; do
        patch "empty${n}_$b" "$n" empty "" "$b"
        runs+=("empty${n}_$b")
        if [[ " ${variants[*]} " == *" pcs "* ]]; then
            patch "pcsempty${n}_$b" "$n" empty "" "$b" pc
            runs+=("pcsempty${n}_$b")
        fi
        for v in "${variants[@]}"; do
            pc=""
            [ "$v" = pcs ] && pc=pc
            patch "${v}one${n}_$b" "$n" one "${object[$v]}" "$b" $pc
            patch "${v}bank${n}_$b" "$n" bank "${object[$v]}" "$b" $pc
            runs+=("${v}one${n}_$b" "${v}bank${n}_$b")
            [ -n "${BEFORE:-}" ] && runs+=("${v}bank${n}_$b.before")
        done
    done
done

binds="$root:$build:$work${BEFORE:+:$BEFORE}"
runpd() {
    local dir="$build"
    [[ "$1" == *.before ]] && dir="$BEFORE"
    (cd "$work" && SORVANE_ROOT_BINDS="$binds" timed "$work/$1.log" \
        "$root/scripts/pd-in-root.sh" "$trixie" -nogui -batch -noaudio -r "$SR" -nostdpath \
        -path "$dir" -open "$work/${1%.before}.pd")
}

rounds

samples=$((CH * SECS * SR))
# per-round ns per channel-sample of a case (less the empty patch of its
# count and sources)
per_round() {
    local r n="${1%.before}" e=empty
    [[ "$n" == pcs* ]] && e=pcsempty
    n="${n#???}" n="${n#one}" n="${n#bank}"   # count_block
    for ((r = 0; r < ROUNDS; r++)); do
        awk -v t="${wall[$1,$r]}" -v e="${wall[$e$n,$r]}" -v s="$samples" \
            'BEGIN { printf "%.6f\n", (t - e) / s * 1e9 }'
    done
}
fmt='%.2f [%.2f-%.2f]'
declare -A goal=([ctl1]=1.05 [ctl4]=0.5 [ctl16]=0.3 [ctl64]=0.25
    [sig1]=1.05 [sig4]=- [sig16]=0.35 [sig64]=0.3
    [pcs1]=1.05 [pcs4]=1.0 [pcs16]=1.0 [pcs64]=1.0
    [svc1]=- [svc4]=- [svc16]=- [svc64]=- [svs1]=- [svs4]=- [svs16]=- [svs64]=-
    [svq1]=- [svq4]=- [svq16]=0.35 [svq64]=-)
declare -A title=([ctl]="control variant, lowpass 1000 0.7"
    [sig]="signal variant, lowpass, one shared swept frequency"
    [pcs]="signal variant, lowpass, a swept frequency per channel"
    [svc]="state-variable form, control variant, lowpass 1000 0.7"
    [svs]="state-variable form, signal variant, lowpass, one shared swept frequency"
    [svq]="state-variable form, signal variant, lowpass, one shared swept frequency and moving Q")
echo "pd: $("$root/scripts/pd-in-root.sh" "$trixie" -version 2>&1 | head -1 | cut -d' ' -f1); $CH channels, $SECS s at $SR Hz, median of $ROUNDS interleaved rounds [low-high]"
for b in "${blocks[@]}"; do
    for v in "${variants[@]}"; do
        echo
        echo "${title[$v]}, block $b"
        printf "%-4s %20s %20s %20s %6s\n" N "128 boxes, ns" "N-channel, ns" "ratio" goal
        for n in "${counts[@]}"; do
            c="${n}_$b"
            printf "%-4s %20s %20s %20s %6s\n" "$n" "$(per_round "${v}one$c" | summary "$fmt")" \
                "$(per_round "${v}bank$c" | summary "$fmt")" \
                "$(per_round_ratio "${v}bank$c" "${v}one$c" | summary "$fmt")" "${goal[$v$n]}"
            if [ -n "${BEFORE:-}" ]; then
                printf "%-4s %20s %20s %20s\n" "" "(before)" \
                    "$(per_round "${v}bank$c.before" | summary "$fmt")" \
                    "$(per_round_ratio "${v}bank$c.before" "${v}one$c" | summary "$fmt")"
            fi
        done
    done
done
