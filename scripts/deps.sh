# Sourced by the scripts: make sure the Debian packages named in $@ are
# installed.  As root they are installed with apt-get; otherwise the exact
# command is printed and the script stops.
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
        apt-get update -qq || true
        apt-get install -y -qq "${missing[@]}" >/dev/null || {
            echo "apt-get install failed for: ${missing[*]}" >&2; exit 1; }
    else
        echo "missing packages; run:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
}

SORVANE_BUILD_PACKAGES=(puredata-core puredata-dev cmake make g++ gcc)
