#!/usr/bin/env bash
# Build deken packages: for each target a zip of the installed sorvane~/
# folder, named
#   sorvane~[vVERSION](OS-ARCH-FLOATSIZE).dek
# with its .sha256 and its objects file (.dek.txt) beside it.  The last
# field is the size of Pd's floats the package's module is for; a package
# with the modules for both sizes has the platform fields of both.
#   scripts/package.sh [--target T] [--no-build] [BUILD_DIR [OUT_DIR]]
# T is linux-amd64, linux-arm64, linux-armv7, windows-amd64, macos (one
# universal bundle for Intel and Apple silicon), sources (the tree as git
# holds it at HEAD, sorvane~[vVERSION](Sources).dek) or all of them;
# without --target,
# the build machine's own.  BUILD_DIR defaults to ./build, OUT_DIR to
# BUILD_DIR.  The build machine's own target is built in BUILD_DIR, the
# others in BUILD_DIR/<target>.  --no-build packages what is there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
. "$root/scripts/platforms.sh"
build_it=1
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --no-build) build_it=0; shift ;;
        --target) [ $# -ge 2 ] || { echo "--target needs a value" >&2; exit 2; }
            if [ "$2" = all ]; then targets=("${SORVANE_TARGETS[@]}" sources); else targets+=("$2"); fi
            shift 2 ;;
        --target=*) v="${1#--target=}"
            if [ "$v" = all ]; then targets=("${SORVANE_TARGETS[@]}" sources); else targets+=("$v"); fi
            shift ;;
        *) break ;;
    esac
done
build="$(realpath -m "${1:-${SORVANE_BUILD_DIR:-$root/build}}")"
out="$(realpath -m "${2:-$build}")"
native="$(sorvane_native_target)"
[ ${#targets[@]} -gt 0 ] || targets=("$native")

sorvane_need zip
if [ $build_it -eq 1 ]; then
    need=()
    for t in "${targets[@]}"; do
        [ "$t" = sources ] && continue
        need+=($(sorvane_target_packages "$t"))
    done
    sorvane_need "${SORVANE_BUILD_PACKAGES[@]}" "${need[@]}"
fi

version="$(sed -n 's/^project(sorvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"

# The objects file that deken's search shows: one line per object, its name,
# a tab and the DESCRIPTION line of its help patch's META subpatch.
#   sorvane_objects_file PACKAGE_FOLDER DEK_FILE   (writes DEK_FILE.txt)
sorvane_objects_file() {
    local help="$1/sorvane~-help.pd" desc
    # Pd wraps long lines when it saves a patch: join them first
    desc="$(tr '\n' ' ' <"$help" | tr -s ' ' \
        | grep -o '#X text [0-9-]* [0-9-]* DESCRIPTION [^;]*' | head -n 1 \
        | sed 's/^#X text [0-9-]* [0-9-]* DESCRIPTION //; s/ *$//; s/ \\\([,;]\)/\1/g; s/\\\$/$/g')"
    [ -n "$desc" ] || { echo "no DESCRIPTION line in $help" >&2; return 1; }
    printf 'sorvane~\t%s\n' "$desc" >"$2.txt"
}

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$out"

# The sources package: every file git holds at HEAD, under sorvane~/, so
# that deken's users can build it for a platform without a package of its
# own; what is not committed stays out (and is named, lest it surprise).
#   sorvane_sources_package DEK_FILE
sorvane_sources_package() {
    git -C "$root" rev-parse --verify -q HEAD >/dev/null \
        || { echo "the sources package is made from a git checkout of the sources" >&2; return 1; }
    local dirty
    dirty="$(git -C "$root" status --porcelain --untracked-files=no)"
    [ -z "$dirty" ] || { echo "not in the sources package (not committed):"; echo "$dirty"; } >&2
    git -C "$root" archive --format=zip --prefix='sorvane~/' -o "$1" HEAD
}

for t in "${targets[@]}"; do
    if [ "$t" = sources ]; then
        name="sorvane~[v$version](Sources).dek"
        rm -f "$out/$name" "$out/$name.sha256" "$out/$name.txt"
        sorvane_sources_package "$out/$name"
        (cd "$out" && sha256sum "$name" >"$name.sha256")
        sorvane_objects_file "$root/filter" "$out/$name"
        echo "$out/$name"
        continue
    fi
    sorvane_target_packages "$t" >/dev/null
    dir="$build/$t"
    [ "$t" = "$native" ] && dir="$build"
    if [ $build_it -eq 1 ]; then
        if [ "$t" = "$native" ]; then
            cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
            cmake --build "$dir" -j "$(sorvane_jobs)" --target sorvane_module sorvane_module64
        else
            sorvane_build_target "$t" "$build" >/dev/null
        fi
    fi
    module="$dir/$(sorvane_module_file "$t")"
    [ -f "$module" ] || { echo "no module for $t: $module (build it first)" >&2; exit 1; }

    # the installed folder of a build of this tree, with this target's modules
    # (the macOS bundles are joined from two builds, so they come in by hand)
    rm -rf "$stage/$t"
    if [ "$t" = macos ]; then
        cmake --install "$build/macos-arm64" --prefix "$stage/$t" >/dev/null
        cp "$dir/sorvane~".* "$stage/$t/lib/pd-externals/sorvane~/"
    else
        cmake --install "$dir" --prefix "$stage/$t" >/dev/null
    fi
    # the package's name tells which Pd its modules are for: 32-bit floats,
    # and 64-bit floats where the build made that module too
    sizes=32
    [ -f "$stage/$t/lib/pd-externals/sorvane~/$(sorvane_module_file "$t" 64)" ] && sizes="32 64"
    name="sorvane~[v$version]$(sorvane_deken_platform "$t" $sizes).dek"
    rm -f "$out/$name" "$out/$name.sha256" "$out/$name.txt"
    (cd "$stage/$t/lib/pd-externals" && zip -qr -X "$out/$name" "sorvane~")
    (cd "$out" && sha256sum "$name" >"$name.sha256")
    sorvane_objects_file "$stage/$t/lib/pd-externals/sorvane~" "$out/$name"
    echo "$out/$name"
done
