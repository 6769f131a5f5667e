#!/bin/sh
# check.sh MODULE DIR: the module's defined dynamic symbols are exactly the
# names listed in DIR/*.names (one per line, # comments), every name in
# DIR/*.imports is called from the module, not inlined or rewritten, and no
# name in DIR/*.absent is referenced at all.
set -eu
module=$1
dir=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

names() { cat "$@" | sed 's/#.*//; s/[[:space:]]//g' | grep -v '^$' | sort -u; }

nm -D --defined-only "$module" | awk 'NF == 3 { print $3 }' | sort > "$tmp/exported"
names "$dir"/*.names > "$tmp/listed"
if ! diff "$tmp/listed" "$tmp/exported" > "$tmp/diff"; then
    echo "exports of $module differ from the lists (< listed only, > exported only):"
    grep '^[<>]' "$tmp/diff"
    exit 1
fi

nm -D --undefined-only "$module" | awk '{ print $NF }' | sed 's/@.*//' | sort -u > "$tmp/imported"
names "$dir"/*.imports > "$tmp/needed"
missing=$(comm -23 "$tmp/needed" "$tmp/imported")
if [ -n "$missing" ]; then
    echo "not called from $module:" $missing
    exit 1
fi
names "$dir"/*.absent > "$tmp/absent"
present=$(comm -12 "$tmp/absent" "$tmp/imported")
if [ -n "$present" ]; then
    echo "referenced by $module:" $present
    exit 1
fi
echo "$(wc -l < "$tmp/exported") exports as listed; $(wc -l < "$tmp/needed") calls present"
