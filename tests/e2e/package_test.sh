#!/usr/bin/env bash
# The deken package as a user gets it: build it with scripts/package.sh,
# check its checksum and contents, unpack it into an empty folder and load
# the module from there with nothing but -path.
# It holds the module for Pd with 64-bit floats too, and says so in its name.
#   package_test.sh PD BUILD_DIR SOURCE_DIR MODULE_FILE MODULE64_FILE
set -euo pipefail
pd="$1" build="$2" src="$3" module="$4" module64="$5"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

"$src/scripts/package.sh" --no-build "$build" "$tmp/out" >/dev/null
cd "$tmp/out"
dek=(*.dek)
name="${dek[0]}"
if [ "$(uname -sm)" = "Linux x86_64" ]; then
    ok=$([ "$name" = 'sorvane~[v1.0](Linux-amd64-32)(Linux-amd64-64).dek' ] && echo 1 || true)
else
    ok=$([ "${name#'sorvane~[v1.0]('}" != "$name" ] && [ "${name%'-64).dek'}" != "$name" ] && echo 1 || true)
fi
[ ${#dek[@]} -eq 1 ] && [ -n "$ok" ] || { echo "unexpected package name(s): ${dek[*]}"; exit 1; }
sha256sum --quiet -c "${dek[0]}.sha256"

mkdir "$tmp/unpacked"
unzip -q "${dek[0]}" -d "$tmp/unpacked"
for f in "$module" "$module64" sorvane~-help.pd LICENSE README.md include/sorvane_mathlib.h \
    examples/sweep.pd examples/equaliser.pd examples/lfo.pd examples/design-out.pd \
    examples/crossover.pd examples/steep-sweep.pd; do
    [ -f "$tmp/unpacked/sorvane~/$f" ] || { echo "missing in package: sorvane~/$f"; exit 1; }
done
# every local picture or link of the packaged README is in the package
# (code spans left out: the package's own name looks like a link)
for f in $(sed 's/`[^`]*`//g' "$tmp/unpacked/sorvane~/README.md" | grep -o '](\([^)]*\))' \
        | sed 's/^](//; s/)$//' | grep -v -e '^[a-z]*://' -e '^#'); do
    [ -e "$tmp/unpacked/sorvane~/${f%%#*}" ] || { echo "README points to $f, not in the package"; exit 1; }
done
# deken's objects file: the object and the help patch's description, not
# one that deken would have to make up
txt="${dek[0]}.txt"
[ -f "$txt" ] || { echo "no objects file $txt"; exit 1; }
line="$(cat "$txt")"
desc="${line#sorvane~$'\t'}"
{ [ "$(wc -l <"$txt")" -eq 1 ] && [ "$desc" != "$line" ] && [ -n "$desc" ] \
    && tr '\n' ' ' <"$tmp/unpacked/sorvane~/sorvane~-help.pd" | tr -s ' ' \
    | grep -qF "DESCRIPTION $desc;"; } \
    || { echo "objects file not one line of sorvane~, tab, the help patch's DESCRIPTION:"; cat -A "$txt"; exit 1; }

# a patch with one object of each variant, in a folder of its own
mkdir "$tmp/patch"
cat >"$tmp/patch/load.pd" <<'PD'
#N canvas 0 0 400 200 12;
#X obj 20 20 sorvane~ lowpass 1000 1 0;
#X obj 20 60 sorvane~ peaking;
#X obj 20 100 loadbang;
#X msg 20 130 \; pd quit;
#X connect 2 0 3 0;
PD
log="$tmp/pd.log"
timeout 60 "$pd" -nogui -batch -noaudio -noprefs -stderr -verbose \
    -path "$tmp/unpacked" -open "$tmp/patch/load.pd" >"$log" 2>&1 \
    || { echo "pd failed:"; cat "$log"; exit 1; }
fail=0
grep -q "tried $tmp/unpacked/sorvane~/$module and succeeded" "$log" \
    || { echo "module not loaded from the unpacked package"; fail=1; }
grep -q '^ *sorvane~: biquad filter - v1.0 - Quorvath$' "$log" \
    || { echo "no announcement on the console"; fail=1; }
if grep -i -e error -e "couldn't create" -e "no such" "$log"; then fail=1; fi
[ $fail -eq 0 ] || { echo "console:"; grep -v 'tried .* and failed' "$log"; }
exit $fail
