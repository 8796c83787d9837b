#!/bin/bash
# Rewrites the seed corpus in fuzz/corpus/ from fuzz/corpusgen.cpp: builds the
# generator in build-fuzz (or $FUZZ_BUILD) and replaces every seed. The same
# generator writes the same files, so running it again changes nothing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}

# shellcheck source=scripts/fuzz-configure
. "$root/scripts/fuzz-configure"
configure_fuzz_build "$build"
cmake --build "$build" --target corpusgen >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$build/corpusgen" "$out"
rm -rf "$root/fuzz/corpus"
mkdir -p "$root/fuzz/corpus"
cp -R "$out"/. "$root/fuzz/corpus/"
for dir in "$root"/fuzz/corpus/*/; do
    printf '%-40s %3d files %7d bytes\n' "${dir#"$root"/}" \
        "$(find "$dir" -type f | wc -l)" "$(du -sb "$dir" | cut -f1)"
done
