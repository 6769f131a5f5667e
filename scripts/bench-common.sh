# Shared by the in-host benchmarks (sourced): timing one Pd run, and the
# statistics of the rounds.

# timed LOG CMD...: run CMD with its output in LOG and print its wall time
# in seconds; stop the benchmark if Pd reported a problem
timed() {
    local log="$1" t0 t1
    shift
    t0="$EPOCHREALTIME"
    "$@" >"$log" 2>&1
    t1="$EPOCHREALTIME"
    if grep -q -E "couldn't create|error" "$log"; then
        echo "pd reported a problem in $log:" >&2
        cat "$log" >&2
        exit 1
    fi
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }'
}

# wall[NAME,R]: the wall time of runpd NAME in round R, for every NAME of
# runs and R < ROUNDS; the rounds interleave the cases, so that a slow phase
# of the machine hits all
declare -A wall
rounds() {
    local r name
    for ((r = 0; r < ROUNDS; r++)); do
        for name in "${runs[@]}"; do
            wall[$name,$r]="$(runpd "$name")"
        done
    done
}

# per-round ratios of two cases, from the caller's per_round
per_round_ratio() {
    paste <(per_round "$1") <(per_round "$2") | awk '{ printf "%.6f\n", $1 / $2 }'
}

# median, low and high of a column of numbers, printed with FMT
summary() {
    sort -g | awk -v fmt="$1" '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
        printf fmt, m, v[1], v[NR] }'
}
