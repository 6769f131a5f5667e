#!/usr/bin/env bash
# What `cmake --install` gives a user: every installed patch opens in the
# real host with nothing but -path, survives DSP being switched on, and
# stays open until a second patch quits Pd; and the installed header
# compiles and links for another external's C code.
#   patches_test.sh PD BUILD_DIR SOURCE_DIR CC MODULE_FILE
set -euo pipefail
pd="$1" build="$2" src="$3" cc="$4" module="$5"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
ext="$prefix/lib/pd-externals/sorvane~"
fail=0

for h in "$prefix/include/sorvane_mathlib.h" "$ext/include/sorvane_mathlib.h"; do
    cmp -s "$h" "$src/mathlib/sorvane_mathlib.h" || { echo "not installed: $h"; fail=1; }
done
# the library's C caller against the installed copies only
if "$cc" -std=c99 -pedantic-errors -Wall -I"$prefix/include" "$src/tests/c/library_c_test.c" \
    -o "$tmp/caller" -L"$ext" -l:"$module" -Wl,--allow-shlib-undefined \
    -Wl,-rpath,"$ext" -lm >"$tmp/cc.log" 2>&1; then
    "$tmp/caller" >"$tmp/caller.log" 2>&1 || { echo "C caller failed:"; cat "$tmp/caller.log"; fail=1; }
else
    echo "C caller does not build against the installed header:"; cat "$tmp/cc.log"; fail=1
fi

# switches DSP on after half a second and quits a second and a half later;
# the marker shows that Pd was still there to be quit
cat >"$tmp/quit.pd" <<'PD'
#N canvas 0 0 300 200 12;
#X obj 20 20 loadbang;
#X obj 20 45 delay 500;
#X msg 20 70 \; pd dsp 1;
#X obj 120 70 delay 1500;
#X msg 120 95 scripted quit;
#X obj 120 120 print marker;
#X msg 120 145 \; pd quit;
#X connect 0 0 1 0;
#X connect 1 0 2 0;
#X connect 1 0 3 0;
#X connect 3 0 4 0;
#X connect 4 0 5 0;
#X connect 3 0 6 0;
PD
allowed=(-e '^ *sorvane~: biquad filter - v1.0 - Quorvath$' -e '^marker: scripted quit$')
. "$(dirname "$0")/console_rules.sh"
mapfile -t patches < <(cd "$ext" && find . -name '*.pd' | sed 's|^\./||' | sort)
[ ${#patches[@]} -ge 4 ] || { echo "installed patches: ${patches[*]}"; fail=1; }
opened=() skipped=()
for p in "${patches[@]}"; do
    # a multichannel example is for the Pd that has multichannel signals
    if needs_multichannel "$ext/$p" && ! multichannel_pd "$pd"; then
        skipped+=("$p")
        continue
    fi
    opened+=("$p")
    log="$tmp/$(echo "$p" | tr / _).log"
    status=0
    timeout 30 "$pd" -nogui -noaudio -noprefs -stderr -path "$ext" \
        -open "$ext/$p" -open "$tmp/quit.pd" >"$log" 2>&1 || status=$?
    other="$(grep -v "${allowed[@]}" "$log" || true)"
    if [ $status -ne 0 ] || ! grep -q '^marker: scripted quit$' "$log" || [ -n "$other" ]; then
        echo "$p: exit status $status, console:"; cat "$log"; fail=1
    fi
done
[ $fail -eq 0 ] && echo "installed: header usable from C; patches open cleanly: ${opened[*]}${skipped:+ (not in this Pd, which has no multichannel signals: ${skipped[*]})}"
exit $fail
