#!/usr/bin/env bash
# The help patch in the real host: it opens with no console error, and its
# graph, driven through the patch's own controls by help_graph.pd, is the
# response that sorvane_response computes from the design, and the response
# that an FFT measures of a box with the same settings (help_measure.pd).
#   help_patch_test.sh PD BUILD_DIR
set -euo pipefail
pd="$1" build="$2"
here="$(cd "$(dirname "$0")" && pwd)"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
sr=48000

timeout 120 "$pd" -nogui -batch -noaudio -noprefs -stderr -r $sr -path "$build" \
    -open "$build/sorvane~-help.pd" -open "$here/help_graph.pd" >"$log" 2>&1 || {
    echo "pd failed:"; cat "$log"; exit 1; }

# the last case's misspelt type: posted once, though two filters hear it
typo='^error: sorvane~: unknown filter type$'
allowed=(-e '^ *sorvane~: biquad filter' -e '^graph: ' -e '^measured: ' -e "$typo")
fail=0
grep -q '^ *sorvane~: biquad filter - v1.0 - Quorvath$' "$log" \
    || { echo "no announcement on the console"; fail=1; }
[ "$(grep -c "$typo" "$log")" -eq 1 ] \
    || { echo "a wrong type name posted $(grep -c "$typo" "$log") times, not once"; fail=1; }
if grep -v "${allowed[@]}" "$log" | grep -q .; then
    echo "unexpected console output:"
    grep -v "${allowed[@]}" "$log"
    fail=1
fi

# the cases of help_graph.pd, in order, as the design takes them; point i
# of the graph, pixel column i, is at 10 * 10^(i/140) Hz and holds dB
# clipped to the graph's range -70..50.  The graph is the design's own
# curve (plot), so it is held to 0.01 dB (its last point's frequency is
# rounded to 19952.6 Hz); the measurement, read between FFT bins, to 0.5 dB.
cases=("bandpass 1000 4 0" "peaking 1000 1 6" "highpass 1000 0.707 0"
       "lowshelf 200 0.707 -12" "notch 3000 2 0" "peaking 30 20 24" "notch 50 10 0"
       "highpass 18000 12 0" "-order 8 lowpass 1000 0.707 0" "-lr 4 highpass 2000 0.707 0"
       "-order 4 peaking 500 2 12" "peaking 1000 1 6")
columns=463
mapfile -t graphs < <(grep '^graph: ' "$log")
mapfile -t measured < <(grep '^measured: ' "$log")
[ ${#graphs[@]} -eq ${#cases[@]} ] && [ ${#measured[@]} -eq ${#cases[@]} ] \
    || { echo "expected ${#cases[@]} graphs and measurements, got ${#graphs[@]} and ${#measured[@]}"; exit 1; }
mapfile -t freqs < <(awk -v n=$columns 'BEGIN{for (i = 0; i < n; i++) printf "%.6f\n", 10*10^(i/140)}')
# compare LINE WANT TOLERANCE: the worst column of a printed graph against
# a list of dB values (clipped to the graph's range)
compare() {
    echo "$1" | awk -v w="$2" -v tol="$3" -v n=$columns '{
        if (NF - 1 != n) { printf "%d points, not %d", NF - 1, n; exit }
        split(w, a, " "); worst = 0
        for (j = 1; j <= n; j++) {
            e = a[j] < -70 ? -70 : (a[j] > 50 ? 50 : a[j])
            d = $(j + 1) - e; if (d < 0) d = -d
            if (d > worst) { worst = d; at = j - 1; g = $(j + 1); ex = e }
        }
        if (worst > tol) printf "column %d: %s dB, not %.3f dB", at, g, ex
        else printf "ok %.3f", worst }'
}
for k in "${!cases[@]}"; do
    # shellcheck disable=SC2086
    want="$("$build/sorvane_response" ${cases[$k]} $sr "${freqs[@]}" | cut -f2 | tr '\n' ' ')"
    drawn="$(compare "${graphs[$k]}" "$want" 0.01)"
    fft="$(compare "${measured[$k]}" "$(echo "${graphs[$k]}" | cut -d' ' -f2-)" 0.5)"
    case "$drawn $fft" in
        ok*" ok"*) echo "${cases[$k]}: every column within ${drawn#ok } dB of the design, ${fft#ok } dB of the measurement" ;;
        *) echo "${cases[$k]}: graph against the design: $drawn; the measurement against the graph: $fft"; fail=1 ;;
    esac
done
# drawn by the box's own plot message at every change, not by a running
# measurement
grep -q '^#X msg [0-9]* [0-9]* plot \\$1-response 10 19952.6 50 -70;$' "$build/sorvane~-help.pd" \
    && ! grep -q 'block~' "$build/sorvane~-help.pd" \
    || { echo "help patch graph not drawn by [plot \$1-response 10 19952.6 50 -70( alone"; fail=1; }

# drawn as a line (style 0 in the file is a polygon), in a window that fits
# a 1366x768 screen
flags="$(sed -n 's/^#X array \\$0-response [0-9]* float \([0-9]*\);$/\1/p' "$build/sorvane~-help.pd")"
[ -n "$flags" ] && [ $(( (flags >> 1) & 3 )) -eq 0 ] \
    || { echo "graph array not drawn as a polygon (flags '$flags')"; fail=1; }
read -r w h < <(sed -n '1s/^#N canvas [0-9-]* [0-9-]* \([0-9]*\) \([0-9]*\) .*/\1 \2/p' "$build/sorvane~-help.pd")
[ "$w" -le 1300 ] && [ "$h" -le 680 ] || { echo "window ${w}x${h} does not fit 1366x768"; fail=1; }
# and so does every subpatch's window, and every example's, with the title
# and menu bars that Pd adds to the height it saves (about 32 px):
# top + height <= 700
for p in "$build/sorvane~-help.pd" "$build"/examples/*.pd; do
    while read -r x y w h name; do
        [ $((x + w)) -le 1366 ] && [ $((y + h)) -le 700 ] \
            || { echo "$(basename "$p"): window '$name' at $x,$y of ${w}x${h} leaves a 1366x768 screen"; fail=1; }
    done < <(sed -n 's/^#N canvas \([0-9-]*\) \([0-9-]*\) \([0-9]*\) \([0-9]*\) \(.*\);$/\1 \2 \3 \4 \5/p' "$p")
done
# the multichannel example lives in a patch of its own, which the help
# patch opens by its folder: it must be there, beside the help patch
grep -q '^#X msg [0-9]* [0-9]* \\; pd open multichannel.pd \\$1/examples;$' \
    "$build/sorvane~-help.pd" && [ -f "$build/examples/multichannel.pd" ] \
    || { echo "help patch does not open examples/multichannel.pd beside it"; fail=1; }
# every example opens from the help patch's page of examples
for e in "$build"/examples/*.pd; do
    grep -q "^#X msg [0-9]* [0-9]* $(basename "$e");\$" "$build/sorvane~-help.pd" \
        || { echo "help patch does not open examples/$(basename "$e")"; fail=1; }
done
# the graph's range holds what the patch's boxes reach: a +24 dB shelf at
# Q 20 rises to +49.5 dB
read -r top bottom < <(sed -n 's/^#X coords 0 \([0-9-]*\) 463 \([0-9-]*\) .*/\1 \2/p' "$build/sorvane~-help.pd")
[ "$top" -ge 50 ] && [ "$bottom" -le -60 ] || { echo "graph range $bottom..$top dB misses what the boxes reach"; fail=1; }
# the reference lists svf under the first inlet and -svf under the arguments
ref="$(sed -n '/^#N canvas [0-9 ]* reference 0;$/,/^#X restore .* pd reference;$/p' "$build/sorvane~-help.pd")"
svf_at="$(echo "$ref" | sed -n 's/^#X text 110 \([0-9]*\) svf <float> - .*/\1/p')"
second_at="$(echo "$ref" | sed -n 's/^#X obj 17 \([0-9]*\) cnv .* 2nd: .*/\1/p' | head -1)"  # the inlet's, above the outlet's
args_at="$(echo "$ref" | sed -n 's/^#X obj 15 \([0-9]*\) cnv .* ARGUMENTS: .*/\1/p')"
flag_at="$(echo "$ref" | sed -n 's/^#X text 110 \([0-9]*\) -svf (optional.*/\1/p')"
[ -n "$svf_at" ] && [ -n "$second_at" ] && [ "$svf_at" -lt "$second_at" ] \
    && [ -n "$flag_at" ] && [ -n "$args_at" ] && [ "$flag_at" -gt "$args_at" ] \
    || { echo "reference: svf not under the 1st inlet or -svf not under the arguments"; fail=1; }
if grep -q 'snake~' "$build/sorvane~-help.pd"; then
    echo "help patch holds multichannel objects itself: an older Pd complains"; fail=1
fi
[ $fail -eq 0 ] && echo "help patch: clean console, graph within 0.01 dB of the design and 0.5 dB of the measurement at every column in ${#cases[@]} cases"
exit $fail
