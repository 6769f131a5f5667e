#!/usr/bin/env bash
# pd-in-root.sh ROOT ARGS...: the pd of the Debian root ROOT, run from the
# current folder in a mount namespace of its own, where /tmp and each folder
# of $SORVANE_ROOT_BINDS (colon-separated) are seen at their own paths
# and /proc is the namespace's own.
# $SORVANE_PD_PRELOAD, if set, becomes pd's LD_PRELOAD there, and
# $SORVANE_ROOT_PROGRAM, if set, is run in pd's place (a command line,
# split at blanks, e.g. a program built in the root or "pd64 -nrt").
set -eu
r=$1
shift
exec unshare --mount --propagation private bash -c '
    set -eu
    r=$1 binds=$2 dir=$3 preload=$4 program=$5
    shift 5
    IFS=:
    for d in /tmp $binds; do
        mkdir -p "$r$d"
        mount --bind "$d" "$r$d"
    done
    unset IFS
    mount -t proc proc "$r/proc"
    exec chroot "$r" env ${preload:+LD_PRELOAD="$preload"} bash -c "cd \"\$0\" && exec $program \"\$@\"" "$dir" "$@"
' pd-in-root "$r" "${SORVANE_ROOT_BINDS:-}" "$PWD" "${SORVANE_PD_PRELOAD:-}" \
    "${SORVANE_ROOT_PROGRAM:-/usr/bin/pd -nrt}" "$@"
