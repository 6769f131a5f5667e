#!/usr/bin/env bash
# The cost of silence in a host that does not flush subnormals: 200
# [sorvane~ lowpass 167 0.707] fed noise for 100 blocks, then silence
# (bench/denormals/silence.pd), in the libpd program that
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
run() {
    taskset -c "$core" "$host" -r 48000 -path "$build" "$@" -time 1100 1600 \
        -open "$root/bench/denormals/silence.pd" 2>/dev/null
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
