#!/bin/sh
# `make configure` shows what CMake says while configuring, so that a missing
# package or a warning is seen where it is reported, not guessed from a later
# build failure.
set -eu
rm -rf "$TESSALY_SCRATCH"
mkdir -p "$TESSALY_SCRATCH"
out=$TESSALY_SCRATCH/make.out
make -s -C "$TESSALY_SOURCE" configure BUILD="$TESSALY_SCRATCH/build" \
    CMAKE_FLAGS="-DTESSALY_BUILD_TESTS=OFF" >"$out" 2>&1 || {
    cat "$out"
    echo "FAIL: make configure failed"
    exit 1
}
for expected in "-- Configuring done" "-- Build files have been written to: $TESSALY_SCRATCH/build"; do
    if ! grep -qF -- "$expected" "$out"; then
        cat "$out"
        echo "FAIL: make configure did not show \"$expected\""
        exit 1
    fi
done
rm -rf "$TESSALY_SCRATCH"
