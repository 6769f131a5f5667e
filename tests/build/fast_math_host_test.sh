#!/usr/bin/env bash
# A host project that compiles everything with fast math (-ffast-math -O3,
# and -Ofast as its release flags) and adds ours as a subdirectory: the
# configure step says that ours stay exact; each of our units' compile lines
# has the host's flags and ours after them, and defines neither
# __FAST_MATH__ nor a finite-math-only mode (the host's own unit does); the
# module links no crtfastmath.o; in the real host it renders what our own
# build's code renders in process (the end-to-end suite), and the library's
# functions called from C give the same bits as in our build.
#   fast_math_host_test.sh SOURCE_DIR HOST_E2E C_COMPILER MODULE_FILE_NAME
set -euo pipefail
src=$1 e2e=$2 cc=$3 module=$4
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fast="-ffast-math -O3"
cmake -S "$src/tests/build/fast_math_host" -B "$tmp/b" -DSORVANE_SOURCE_DIR="$src" \
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS=$fast" "-DCMAKE_CXX_FLAGS=$fast" \
    "-DCMAKE_C_FLAGS_RELEASE=-Ofast -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-Ofast -DNDEBUG" \
    -DSORVANE_TESTS=OFF -DSORVANE_PD64=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    >"$tmp/configure.log" 2>&1 || { echo "configure failed:"; cat "$tmp/configure.log"; exit 1; }
grep -q '^-- sorvane~: CMAKE_CXX_FLAGS is "-ffast-math -O3": .*exact IEEE' "$tmp/configure.log" \
    || { echo "no word that ours stay exact:"; cat "$tmp/configure.log"; exit 1; }

# every compile line: the host's flags, then ours; then the macros it defines
python3 - "$tmp/b/compile_commands.json" "$src/tests/build/fast_math_host" <<'PY' || exit 1
import json, os, shlex, subprocess, sys
entries = json.load(open(sys.argv[1]))
host_dir = os.path.realpath(sys.argv[2])
ours = host = 0
fail = []
for e in entries:
    args = shlex.split(e["command"])
    f = os.path.realpath(e["file"])
    i = args.index("-o")
    pre = args[:i] + args[i + 2:]
    pre = [a for a in pre if a != "-c"] + ["-dM", "-E", "-o", "-"]
    macros = subprocess.run(pre, cwd=e["directory"], capture_output=True, text=True)
    if macros.returncode != 0:
        fail.append(f"{f}: preprocessing failed: {macros.stderr[:300]}")
        continue
    fast = "#define __FAST_MATH__ 1" in macros.stdout
    finite = "#define __FINITE_MATH_ONLY__ 1" in macros.stdout
    if f.startswith(host_dir + "/"):
        host += 1
        if not fast:
            fail.append(f"{f}: the host's unit lost its fast math")
        continue
    ours += 1
    last = lambda flag: max((k for k, a in enumerate(args) if a == flag), default=-1)
    for host_flag in ("-ffast-math", "-Ofast"):
        if last(host_flag) < 0:
            fail.append(f"{f}: {host_flag} not on the line")
    for flag in ("-fno-fast-math", "-ffp-contract=off", "-fno-cx-limited-range",
                 "-fno-allow-store-data-races"):
        if last(flag) < max(last("-ffast-math"), last("-Ofast")):
            fail.append(f"{f}: {flag} not after the host's flags")
    if fast or finite:
        fail.append(f"{f}: fast math defined")
print(f"compile lines: {ours} of ours exact after the host's flags, {host} of the host's with fast math")
if not ours or not host:
    fail.append("no units of ours or of the host's")
for m in fail:
    print("FAIL:", m)
sys.exit(1 if fail else 0)
PY

cmake --build "$tmp/b" -j "${SORVANE_TEST_JOBS:-1}" --target sorvane_module host_dsp \
    >"$tmp/build.log" 2>&1 || { echo "build failed:"; tail -n 30 "$tmp/build.log"; exit 1; }
so="$tmp/b/$module"
if nm "$so" | grep -qw set_fast_math; then
    echo "FAIL: crtfastmath.o linked into the module"; exit 1
fi

SORVANE_E2E_MODULE_DIR="$tmp/b" "$e2e" --gtest_brief=1 \
    --gtest_filter=-Host.LoadsFromTheUserExternalsFolder >"$tmp/e2e.log" 2>&1 \
    || { echo "end-to-end suite on the fast-math host's module:"; cat "$tmp/e2e.log"; exit 1; }
"$cc" -std=c99 -pedantic-errors -I"$src/mathlib" "$src/tests/c/library_c_test.c" \
    -o "$tmp/caller" -L"$tmp/b" "-l:$module" -lm -Wl,--allow-shlib-undefined -Wl,-rpath,"$tmp/b"
"$tmp/caller" >"$tmp/caller.log" 2>&1 || { echo "C caller on the fast-math host's module:"; cat "$tmp/caller.log"; exit 1; }
echo "fast-math host: its module passes $(grep -o 'PASSED  \] [0-9]*' "$tmp/e2e.log" | grep -o '[0-9]*$') end-to-end tests and the C caller"
