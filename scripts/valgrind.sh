#!/usr/bin/env bash
# Memcheck of the real host running sorvane~: tests/robust/lifecycle.pd loads
# the module, creates both variants (also inside block~ 1 and block~ 4096
# subpatches), runs audio, creates and deletes boxes while audio runs, and
# deletes everything before quitting.  With --fuzz, one small seeded fuzz
# round runs under memcheck as well.
#   scripts/valgrind.sh [--fuzz] [BUILD_DIR]
# Any invalid access or use of undefined values fails the run, and so does a
# leak whose allocation passes through the module (the host's own leaks, e.g.
# in expr, are only counted).  The logs are kept in BUILD_DIR/valgrind.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
. "$root/scripts/platforms.sh"
module="$(sorvane_module_file)"
fuzz=0
if [ "${1:-}" = "--fuzz" ]; then fuzz=1; shift; fi
build="$(cd "${1:-$root/build}" && pwd)"
[ -f "$build/$module" ] || { echo "no $module in $build" >&2; exit 1; }
if grep -q '^SORVANE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "valgrind: $build is a sanitizer build; memcheck needs the plain one" >&2
    exit 1
fi
command -v valgrind >/dev/null || { echo "valgrind not installed (apt-get install valgrind)" >&2; exit 1; }
logs="$build/valgrind"
mkdir -p "$logs"
vg=(valgrind --tool=memcheck --error-exitcode=3 --leak-check=full
    --errors-for-leak-kinds=none --track-origins=yes --num-callers=30)

status=0
# report: access errors, leaks, and stack frames inside the module
check() {
    local log="$1" what="$2" rc="$3"
    local errs lost ours
    errs="$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$log" | tail -1)"
    lost="$(sed -n 's/.*definitely lost: \([0-9,]*\) bytes.*/\1/p' "$log" | tail -1)"
    ours="$(grep -E '^==[0-9]+== +(at|by) ' "$log" | grep -cF "$module" || true)"
    echo "valgrind $what: ${errs:-?} errors, ${lost:-0} bytes definitely lost by the host," \
         "$ours stack frames in sorvane~ (log: $log)"
    if [ "$rc" -ne 0 ] || [ "${errs:-1}" != 0 ] || [ "$ours" != 0 ]; then
        grep -E '^==[0-9]+== (Invalid|Conditional|Use of|Mismatched|Syscall|Source|   (at|by) )' "$log" | head -40 >&2 || true
        status=1
    fi
}

log="$logs/lifecycle.log"
rc=0
out="$(cd "$root/tests/robust" && "${vg[@]}" --log-file="$log" \
    pd -nogui -batch -noaudio -nrt -noprefs -stderr -path "$build" \
    -open lifecycle.pd 2>&1)" || rc=$?
grep -q 'lifecycle: done' <<<"$out" || { echo "lifecycle patch did not run to its end:" >&2; echo "$out" >&2; status=1; }
check "$log" "lifecycle" "$rc"

if [ $fuzz -eq 1 ]; then
    log="$logs/fuzz.log"
    rc=0
    python3 "$root/tests/fuzz/sorvane_fuzz.py" --module-dir "$build" --seed 7 --rounds 1 \
        --boxes 80 --messages 600 --timeout 600 \
        --launcher "${vg[*]} --log-file=$log" || rc=$?
    check "$log" "fuzz round" "$rc"
fi
exit $status
