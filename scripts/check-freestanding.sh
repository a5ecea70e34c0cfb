#!/bin/sh
# Compiles every platform-independent source in 16-bit freestanding mode, so
# that nothing in the core comes to depend on a C or C++ library. The core is
# every source outside the platform folders under common/console/.
set -eu
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
trap 'exit 130' INT TERM HUP
version=$(sh "$root/scripts/project-version.sh")
status=0
for source in "$root"/common/console/*.cpp "$root"/common/text/*.cpp "$root"/common/text/unicode/*.cpp \
    "$root"/common/cmdline/*.cpp "$root"/tapsel/*.cpp "$root"/envask/*.cpp; do
  object="$out/$(echo "${source#"$root"/}" | tr '/' '_').o"
  if ! g++ -std=c++20 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -nostdlib -fno-pic \
      -Wall -Wextra -Werror -DPROGRAM_VERSION="\"$version\"" \
      -DPROGRAM_VERSION_MAJOR="\"${version%%.*}\"" -DPROGRAM_VERSION_LINE_FEED=1 \
      -I"$root/common/console" -I"$root/common/text" -I"$root/common/cmdline" -I"$root/tapsel" -I"$root/envask" \
      -c "$source" -o "$object"; then
    echo "not freestanding: $source"
    status=1
  fi
done
[ $status -eq 0 ] && echo "every core source builds freestanding"
exit $status
