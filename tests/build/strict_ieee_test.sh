#!/usr/bin/env bash
# Value-changing math is refused in sources built outside our CMake: each
# source of the module, preprocessed with a program's own fast-math flags,
# stops with the text that says why; and clang does not contract into fused
# multiply-add where its default would.  (A host project's fast-math flags
# are undone by our targets' own: fast_math_host_test.sh.)
#   strict_ieee_test.sh SOURCE_DIR CXX PD_INCLUDE_DIR SOURCE...
set -u
src=$1 cxx=$2 pdinc=$3
shift 3
text="sorvane~ requires exact IEEE arithmetic"
fail=0
refused() {   # refused WHAT COMMAND...: the command fails and prints the text
    local out
    if out="$("${@:2}" 2>&1)"; then
        echo "FAIL: $1 was accepted"; fail=1
    elif ! grep -qF "$text" <<<"$out"; then
        echo "FAIL: $1 failed without saying why:"; echo "$out" | head -n 5; fail=1
    fi
}
for f in "$@"; do
    refused "$f with -ffast-math" "$cxx" -std=c++17 -E -o /dev/null -ffast-math \
        -I"$src/filter" -I"$src/mathlib" -I"$pdinc" "$f"
done
for flag in -Ofast -ffinite-math-only; do
    refused "$1 with $flag" "$cxx" -std=c++17 -E -o /dev/null $flag \
        -I"$src/filter" -I"$src/mathlib" -I"$pdinc" "$1"
done
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# clang contracts a*b+c into one fused multiply-add by default where the
# processor has one (arm64); after the header it does not
if command -v clang++ >/dev/null; then
    printf '#include "%s/mathlib/strict_ieee.h"\ndouble f(double a, double b, double c) { return a * b + c; }\n' \
        "$src" >"$tmp/contract.cpp"
    asm="$(clang++ -O2 -target aarch64-linux-gnu -S -o - "$tmp/contract.cpp" 2>&1)" \
        || { echo "FAIL: clang++ did not compile the probe:"; echo "$asm" | head -n 5; fail=1; }
    if grep -q fmadd <<<"$asm" || ! grep -q fmul <<<"$asm"; then
        echo "FAIL: clang contracts after the header:"; grep -E 'fmadd|fmul|fadd' <<<"$asm"; fail=1
    fi
else
    echo "(no clang++: contraction under clang not checked)"
fi
[ $fail -eq 0 ] && echo "refused: $# sources"
exit $fail
