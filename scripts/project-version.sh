#!/bin/sh
# Prints the release version, read from the one place that holds it: the
# project() line of the top CMakeLists.txt. For the builds that do not go
# through CMake (DOS, the freestanding check) and for the release archives.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project([^)]* VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "no project version in $root/CMakeLists.txt" >&2; exit 1; }
echo "$version"
