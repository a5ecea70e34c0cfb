#!/bin/sh
# Builds everything and runs every test: the unit and end-to-end tests in a
# normal build and under AddressSanitizer+UndefinedBehaviorSanitizer, the
# freestanding check of the core, the Windows build under Wine, the DOS
# build in DOSBox, and the fuzz
# targets for a bounded time.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh test
# The answer-file tests run envask as a second user (setpriv) and the shell
# function under every shell it supports.
sh scripts/install-deps.sh util-linux dash bash zsh mksh busybox
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset test
cmake --build --preset test --parallel "$jobs"
ctest --preset test

cmake --preset asan
cmake --build --preset asan --parallel "$jobs"
ctest --preset asan

# The same sources cross-built for the Windows console, tested under Wine,
# and built as real DOS programs, tested in DOSBox.
sh scripts/test-windows.sh
sh scripts/test-dos.sh

sh scripts/run-fuzzers.sh
echo "all tests passed"
