#!/usr/bin/env bash
# The sources package as a user gets it: every committed file and nothing
# else, and, unpacked into an empty folder, the README's demo command builds
# the module there and renders with it, and the test build configures.
# Skipped (77) outside a git checkout, e.g. in such an unpacked copy.
#   sources_package_test.sh SOURCE_DIR
set -euo pipefail
src="$1"
git -C "$src" rev-parse --verify -q HEAD >/dev/null || { echo "not a git checkout"; exit 77; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

"$src/scripts/package.sh" --target sources "$tmp/out" >"$tmp/log" 2>&1 \
    || { echo "package.sh failed:"; cat "$tmp/log"; exit 1; }
cd "$tmp/out"
dek=(*.dek)
[ ${#dek[@]} -eq 1 ] && [ "${dek[0]}" = 'sorvane~[v1.0](Sources).dek' ] \
    || { echo "unexpected package name(s): ${dek[*]}"; exit 1; }
sha256sum --quiet -c "${dek[0]}.sha256"
[ -s "${dek[0]}.txt" ] || { echo "no objects file"; exit 1; }

mkdir "$tmp/unpacked"
unzip -q "${dek[0]}" -d "$tmp/unpacked"
copy="$tmp/unpacked/sorvane~"
diff <(git -C "$src" ls-files | sort) <(cd "$copy" && find . -type f | sed 's|^\./||' | sort) \
    || { echo "the package's files are not the committed ones (< committed, > packaged)"; exit 1; }

env -u SORVANE_BUILD_DIR -u SORVANE_SANITIZE_BUILD_DIR "$copy/scripts/demo.sh" >"$tmp/demo.log" 2>&1 || { echo "demo.sh failed:"; cat "$tmp/demo.log"; exit 1; }
n="$(ls "$copy/build/demo"/*.wav 2>/dev/null | wc -l)"
[ "$n" -eq 8 ] || { echo "demo wrote $n WAV files:"; cat "$tmp/demo.log"; exit 1; }
cmake -S "$copy" -B "$tmp/tests" -DCMAKE_BUILD_TYPE=Release -DSORVANE_TESTS=ON >"$tmp/cmake.log" 2>&1 \
    || { echo "the test build does not configure:"; cat "$tmp/cmake.log"; exit 1; }
echo "sources package: $(git -C "$src" ls-files | wc -l) files; demo built and rendered from it"
