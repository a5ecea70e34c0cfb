#!/bin/sh
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for FUZZ_SECONDS seconds.
# Exits non-zero when any target finds a crash, a leak, a timeout or a
# broken property; the input that shows it is kept in build-fuzz/findings/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
cd "$root"

cmake --preset fuzz
cmake --build --preset fuzz

findings="$root/build-fuzz/findings"
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for name in tail_splitter option_scanner whole_number; do
  echo "== ${name}_fuzz for ${seconds} s"
  mkdir -p "$work/$name"
  if ! "$root/build-fuzz/bin/${name}_fuzz" \
      -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -dict="$root/fuzz/$name.dict" -artifact_prefix="$findings/${name}-" \
      "$work/$name" "$root/fuzz/seeds/$name"; then
    echo "${name}_fuzz: finding, see $findings"
    status=1
  fi
done
[ $status -eq 0 ] && echo "no findings"
exit $status
