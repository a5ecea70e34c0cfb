#!/bin/sh
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them side by side, each for
# FUZZ_SECONDS seconds on a core of its own. Prints one summary line a
# target; a target's whole output is shown only when it fails. Exits
# non-zero when any target finds a crash, a leak, a timeout or a broken
# property; the input that shows it is kept in build-fuzz/findings/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
cd "$root"

work=$(mktemp -d)
fuzzers=""
trap 'rm -rf "$work"' EXIT
trap 'kill $fuzzers 2>/dev/null; exit 130' INT TERM HUP
# The build is shown only when it fails.
if ! { cmake --preset fuzz && cmake --build --preset fuzz; } >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  exit 1
fi

findings="$root/build-fuzz/findings"
mkdir -p "$findings"

for target in "$root"/build-fuzz/bin/*_fuzz; do
  name=$(basename "$target" _fuzz)
  mkdir -p "$work/$name"
  # A dictionary and seeds where the target has them.
  set -- -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/${name}-"
  [ -f "$root/fuzz/$name.dict" ] && set -- "$@" -dict="$root/fuzz/$name.dict"
  set -- "$@" "$work/$name"
  [ -d "$root/fuzz/seeds/$name" ] && set -- "$@" "$root/fuzz/seeds/$name"
  "$target" "$@" >"$work/$name.log" 2>&1 &
  echo $! >"$work/$name.pid"
  fuzzers="$fuzzers $!"
done

status=0
for target in "$root"/build-fuzz/bin/*_fuzz; do
  name=$(basename "$target" _fuzz)
  log="$work/$name.log"
  if wait "$(cat "$work/$name.pid")"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    coverage=$(sed -n 's/^#[0-9]*[[:space:]]*DONE[[:space:]]*cov: \([0-9]*\).*/\1/p' "$log")
    echo "${name}_fuzz: ${runs:-?} runs in ${seconds} s, coverage ${coverage:-?}, no findings"
  else
    cat "$log"
    echo "${name}_fuzz: finding, see $findings"
    status=1
  fi
done
exit $status
