# Sourced by the scripts: make sure the Debian packages named in $@ are
# installed.  As root they are installed with apt-get; otherwise the exact
# command is printed and the script stops.
# Another process (an install, unattended upgrades) may hold the package
# database's lock: wait for it up to SORVANE_APT_WAIT seconds, not forever.
# apt-get waits for dpkg's lock when told; "update" never waits for the
# lock of the lists, so it is tried again while that lock is taken.
SORVANE_APT_WAIT="${SORVANE_APT_WAIT:-600}"
sorvane_apt_get() {
    apt-get -o DPkg::Lock::Timeout="$SORVANE_APT_WAIT" "$@"
}
sorvane_apt_update() {
    local out deadline=$(($(date +%s) + SORVANE_APT_WAIT))
    until out="$(LC_ALL=C sorvane_apt_get update -qq 2>&1)"; do
        if grep -q "^E: Could not get lock" <<<"$out" && [ "$(date +%s)" -lt "$deadline" ]; then
            sleep 5
        else
            printf '%s\n' "$out" >&2
            return 1
        fi
    done
}

sorvane_need() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        sorvane_apt_update || true
        sorvane_apt_get install -y -qq "${missing[@]}" >/dev/null || {
            echo "apt-get install failed for: ${missing[*]}" >&2; exit 1; }
    else
        echo "missing packages; run:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
}

SORVANE_BUILD_PACKAGES=(puredata-core puredata-dev cmake make g++ gcc)
