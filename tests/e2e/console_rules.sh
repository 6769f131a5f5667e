# Sourced by the end-to-end scripts.  `multichannel_pd PD` succeeds when
# that Pd has multichannel signals (0.54 and later); `needs_multichannel
# PATCH` when the patch uses them ([snake~]), so that an older Pd cannot
# open it cleanly.
multichannel_pd() {
    "$1" -version 2>&1 | grep -qE 'Pd-(0\.(5[4-9]|[6-9][0-9])|[1-9])'
}
needs_multichannel() {
    grep -q 'snake~' "$1"
}
