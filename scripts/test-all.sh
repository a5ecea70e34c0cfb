#!/bin/sh
# Builds everything and runs every test: the unit and end-to-end tests in a
# normal build and under AddressSanitizer+UndefinedBehaviorSanitizer, the
# freestanding check of the core, and the fuzz targets for a bounded time.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh test
jobs=$(nproc 2>/dev/null || echo 2)

cmake --preset test
cmake --build --preset test --parallel "$jobs"
ctest --preset test

cmake --preset asan
cmake --build --preset asan --parallel "$jobs"
ctest --preset asan

if [ -f scripts/run-fuzzers.sh ]; then
  sh scripts/run-fuzzers.sh
fi
echo "all tests passed"
