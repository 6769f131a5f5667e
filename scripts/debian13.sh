# Sourced by the scripts that test in Debian 13 (Pd 0.55, pd64, libpd): a
# root made once with mmdebstrap and kept in the build folder, made anew
# when the list of packages changes, and commands that run in it through
# scripts/pd-in-root.sh.  Needs $root (the sources) and $build set.

# Pd, its extra objects (the help patch names some), pd64, and what a
# program that embeds Pd builds with
SORVANE_TRIXIE_PACKAGES=puredata-core,puredata-extra,puredata-dev,puredata64-core,libpd-dev,g++,make,cmake

# sorvane_trixie_root: makes the root if needed; sets $trixie.  Pd runs
# there in a chroot, which needs root's rights.
sorvane_trixie_root() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "$(basename "$0") runs Pd in a chroot: run it as root" >&2
        exit 1
    fi
    trixie="$build/roots/trixie"
    if [ "$(cat "$trixie/.sorvane-packages" 2>/dev/null)" != "$SORVANE_TRIXIE_PACKAGES" ]; then
        rm -rf "$trixie" "$trixie.part"
        mkdir -p "$build/roots"
        mmdebstrap --quiet --variant=minbase --include="$SORVANE_TRIXIE_PACKAGES" trixie "$trixie.part"
        echo "$SORVANE_TRIXIE_PACKAGES" > "$trixie.part/.sorvane-packages"
        mv "$trixie.part" "$trixie"
    fi
}

# sorvane_root_command NAME BINDS PROGRAM...: writes $build/roots/bin/NAME,
# which runs PROGRAM in the root with its arguments, from the current
# folder, seeing /tmp and the folders BINDS (colon-separated)
sorvane_root_command() {
    local name="$1" binds="$2"
    shift 2
    mkdir -p "$build/roots/bin"
    cat > "$build/roots/bin/$name" <<WRAP
#!/bin/sh
SORVANE_ROOT_BINDS='$binds' SORVANE_ROOT_PROGRAM='$*' exec '$root/scripts/pd-in-root.sh' '$trixie' "\$@"
WRAP
    chmod +x "$build/roots/bin/$name"
}
