#!/usr/bin/env bash
# The cost of silence in a host that does not flush subnormals: 200
# [sorvane~ lowpass 167 0.707] fed noise for 100 blocks, then silence
# (the patch is written here), in the libpd program that
# scripts/test-hosts.sh builds (run it first): the median time of blocks
# 1000 to 1500 of the silence, as the program is and with flush-to-zero and
# denormals-are-zero set as pd sets them, ROUNDS interleaved rounds pinned
# to CORE.  Prints median and range of each, in microseconds per block.
#   scripts/bench-denormals.sh [ROUNDS [CORE]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SORVANE_BUILD_DIR:-$root/build}"
rounds="${1:-9}" core="${2:-9}"
host="$build/roots/bin/libpd_shared"
[ -x "$host" ] || { echo "no $host: run scripts/test-hosts.sh first" >&2; exit 1; }
patch="$(mktemp -d)/silence.pd"
trap 'rm -rf "$(dirname "$patch")"' EXIT
# noise off after 100 blocks of 64 at 48 kHz, quit after 1700
{
    echo "#N canvas 0 0 600 400 12;"
    echo "#X obj 10 10 loadbang;"
    echo "#X obj 10 40 t b b b;"
    echo "#X msg 10 70 \\; pd dsp 1;"
    echo "#X obj 100 70 delay 133.333;"
    echo "#X msg 100 100 0;"
    echo "#X obj 200 70 delay 2266.67;"
    echo "#X msg 200 100 \\; pd quit;"
    echo "#X obj 10 130 noise~;"
    echo "#X obj 10 160 *~ 1;"
    for i in $(seq 0 199); do echo "#X obj 10 $((200 + 25 * i)) sorvane~ lowpass 167 0.707;"; done
    echo "#X connect 0 0 1 0;"; echo "#X connect 1 2 2 0;"; echo "#X connect 1 1 3 0;"
    echo "#X connect 3 0 4 0;"; echo "#X connect 1 0 5 0;"; echo "#X connect 5 0 6 0;"
    echo "#X connect 7 0 8 0;"; echo "#X connect 4 0 8 1;"
    for i in $(seq 0 199); do echo "#X connect 8 0 $((9 + i)) 0;"; done
} >"$patch"
run() {
    taskset -c "$core" "$host" -r 48000 -path "$build" "$@" -time 1100 1600 \
        -open "$patch" 2>/dev/null
}
plain=() flushed=()
for i in $(seq "$rounds"); do
    plain+=("$(run)")
    flushed+=("$(run -flush)")
done
summary() {
    printf '%s\n' "${@:2}" | sort -g | awk -v what="$1" '{v[NR] = $1}
        END {printf "%-22s median %.2f us, range %.2f to %.2f\n", what, v[int((NR + 1) / 2)], v[1], v[NR]}'
}
summary "as the host leaves it" "${plain[@]}"
summary "flush-to-zero on" "${flushed[@]}"
paste <(printf '%s\n' "${plain[@]}") <(printf '%s\n' "${flushed[@]}") | awk '{print $1 / $2}' \
    | sort -g | awk '{v[NR] = $1} END {printf "ratio (round by round)  median %.3f, range %.3f to %.3f\n", v[int((NR + 1) / 2)], v[1], v[NR]}'
