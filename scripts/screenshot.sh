#!/usr/bin/env bash
# Take doc/help-patch.png: the help patch in Pd's GUI on a virtual X screen,
# with DSP on and the peaking response in its graph.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
sorvane_need "${SORVANE_BUILD_PACKAGES[@]}" puredata-gui xvfb xauth imagemagick x11-utils
build="${SORVANE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target sorvane_module >/dev/null
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# opened right after the help patch, so the help patch's $0 is one less;
# after a second it raises the help patch above Pd's main window
cat >"$tmp/select.pd" <<'PD'
#N canvas 0 0 300 200 12;
#X obj 20 20 loadbang;
#X obj 20 45 f $0;
#X obj 20 70 - 1;
#X msg 20 95 \; $1-type peaking;
#X obj 150 45 delay 1000;
#X msg 150 70 \; pd-sorvane~-help.pd vis 1;
#X connect 0 0 1 0;
#X connect 0 0 5 0;
#X connect 5 0 6 0;
#X connect 1 0 2 0;
#X connect 2 0 3 0;
#X connect 3 0 4 0;
PD
sed -i 's/f \$0/f \\$0/; s/\$1-type/\\$1-type/' "$tmp/select.pd"
cat >"$tmp/shoot.sh" <<EOF2
pd -noaudio -noprefs -path "$build" -open "$build/sorvane~-help.pd" -open "$tmp/select.pd" \
    -send "pd dsp 1" 2>"$tmp/pd.log" &
pid=\$!
sleep 5
win=\$(xwininfo -root -tree | awk '/"sorvane~-help.pd/ {print \$1; exit}')
import -window "\$win" "$root/doc/help-patch.png"
kill \$pid
EOF2
xvfb-run -a -s "-screen 0 1366x768x24" bash "$tmp/shoot.sh"
echo "wrote $root/doc/help-patch.png"
