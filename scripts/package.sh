#!/usr/bin/env bash
# Build the deken package: a zip of the installed sorvane~/ folder, named
#   sorvane~[vVERSION](OS-ARCH-FLOATSIZE).dek
# with its .sha256 and its objects file (.dek.txt) beside it.  Pd's numbers are 32-bit floats in the Pd we
# build for, hence the last field.
#   scripts/package.sh [--no-build] [BUILD_DIR [OUT_DIR]]
# BUILD_DIR defaults to ./build, OUT_DIR to BUILD_DIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
. "$root/scripts/deps.sh"
build_it=1
if [ "${1:-}" = "--no-build" ]; then build_it=0; shift; fi
build="$(realpath -m "${1:-${SORVANE_BUILD_DIR:-$root/build}}")"
out="$(realpath -m "${2:-$build}")"
sorvane_need zip
if [ $build_it -eq 1 ]; then
    sorvane_need "${SORVANE_BUILD_PACKAGES[@]}"
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target sorvane_module
fi

version="$(sed -n 's/^project(sorvane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
case "$(uname -s)" in
    Linux) os=Linux ;; Darwin) os=Darwin ;; *) os="$(uname -s)" ;;
esac
case "$(uname -m)" in
    x86_64|amd64) arch=amd64 ;; aarch64|arm64) arch=arm64 ;;
    i?86) arch=i386 ;; armv7*) arch=armv7 ;; *) arch="$(uname -m)" ;;
esac
name="sorvane~[v$version]($os-$arch-32).dek"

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
cmake --install "$build" --prefix "$stage" >/dev/null
mkdir -p "$out"
rm -f "$out/$name" "$out/$name.sha256" "$out/$name.txt"
(cd "$stage/lib/pd-externals" && zip -qr -X "$out/$name" "sorvane~")
(cd "$out" && sha256sum "$name" >"$name.sha256")
sorvane_objects_file "$stage/lib/pd-externals/sorvane~" "$out/$name"
echo "$out/$name"
