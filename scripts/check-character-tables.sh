#!/bin/sh
# Checks that the committed character tables are what the generator makes
# from the Unicode data installed here (Debian's unicode-data). Exits 77,
# which ctest counts as skipped, when the data is not installed.
set -eu
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
data=${UNICODE_DATA:-/usr/share/unicode}
if [ ! -f "$data/UnicodeData.txt" ] || [ ! -f "$data/EastAsianWidth.txt" ]; then
  echo "no Unicode data in $data (Debian package unicode-data)"
  exit 77
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
trap 'exit 130' INT TERM HUP
python3 "$root/scripts/generate-character-tables.py" "$data" "$out"
if ! cmp -s "$out" "$root/common/text/unicode/character_tables.cpp"; then
  echo "common/text/unicode/character_tables.cpp differs from what scripts/generate-character-tables.py makes from $data:"
  diff "$root/common/text/unicode/character_tables.cpp" "$out" | head -20
  exit 1
fi
echo "the character tables match the Unicode data in $data"
