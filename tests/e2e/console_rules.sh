# Sourced by the end-to-end scripts.  `older_pd_allowances PD` adds to the
# array `allowed` (grep -e patterns) what that Pd may print besides the
# module's own texts when it opens the help patch: Pd before 0.54 has no
# [snake~], so the boxes of the multichannel example stay empty there, and
# it says so.
older_pd_allowances() {
    if ! "$1" -version 2>&1 | grep -qE 'Pd-(0\.(5[4-9]|[6-9][0-9])|[1-9])'; then
        allowed+=(-e '^verbose(0): snake~ ' -e "^verbose(1): ... couldn't create$")
    fi
}
