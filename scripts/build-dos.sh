#!/bin/sh
# Builds the DOS programs TAPSEL.COM and ENVASK.COM, and KEYFEED.COM, the key
# feeder of the DOSBox tests, with the stock g++ in real-mode (-m16) code for
# a 386 or later. Each is a flat .COM image at offset 100h of one 64 KiB
# segment; the linker refuses an image whose code, data, buffers and stack
# do not fit.
# Usage: build-dos.sh [output folder]   (default: build-dos/)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-dos}
mkdir -p "$out/obj"

cxx=${CXX_DOS:-g++}
# Link-time optimisation: the whole program is compiled as one at the link,
# so that what the shared core offers and a program never calls, and the
# calls between modules, cost no room in the 64 KiB segment.
target_flags="-flto -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -nostdlib -fno-pic -fno-pie
  -fno-stack-protector -fno-asynchronous-unwind-tables -fno-threadsafe-statics -ffloat-store
  -ffunction-sections -fdata-sections"
warnings="-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wcast-qual -Wold-style-cast
  -Wnon-virtual-dtor -Wundef -Werror"
# The version of the release, as the CMake builds get it; DOS ends the
# version line in CR LF like every other line.
version=$(sh "$root/scripts/project-version.sh")
defines="-DPROGRAM_VERSION=\"$version\" -DPROGRAM_VERSION_MAJOR=\"${version%%.*}\" -DPROGRAM_VERSION_LINE_FEED=0"
platform="$root/common/console/dos"
includes="-I$root/common/console -I$root/common/text -I$root/common/cmdline -I$root/tapsel -I$root/envask -I$platform"

# Sources of each program: the core, the DOS folder, and no Unicode tables
# (the DOS folder's characters.cpp stands in for common/text/unicode/).
core_sources() {
  ls "$root"/common/console/*.cpp "$root"/common/text/*.cpp "$root"/common/cmdline/*.cpp \
    "$platform"/*.cpp "$platform"/*.S
}

object_for() {
  relative=${1#"$root"/}
  echo "$out/obj/$(echo "$relative" | tr '/' '_').o"
}

failed=0
compile() {
  # shellcheck disable=SC2086
  if ! $cxx -std=c++20 $target_flags $warnings $defines $includes -c "$1" -o "$(object_for "$1")"; then
    echo "compile failed: $1" >&2
    return 1
  fi
}

# The key feeder is a test tool: it lives with the DOS tests.
feeder="$root/tests/dos"
all_sources=$( (core_sources; ls "$root"/tapsel/*.cpp "$root"/envask/*.cpp; echo "$feeder/keyfeed.cpp"; \
  echo "$feeder/keyfeed_vector.S") | sort -u)
pids=""
for source in $all_sources; do
  compile "$source" &
  pids="$pids $!"
done
for pid in $pids; do
  wait "$pid" || failed=1
done
[ $failed -eq 0 ] || exit 1

# link NAME STACK-SIZE OBJECT...
link() {
  name=$1
  stack=$2
  shift 2
  # shellcheck disable=SC2086
  $cxx $target_flags -no-pie -Wl,-m,elf_i386 -Wl,--gc-sections -Wl,--no-warn-rwx-segments -Wl,--build-id=none \
    -Wl,--defsym=STACK_SIZE="$stack" -Wl,-T,"$platform/com.ld" -Wl,-Map,"$out/$name.map" -o "$out/$name.elf" "$@"
  objcopy -O binary "$out/$name.elf" "$out/$name.COM"
  image=$(wc -c < "$out/$name.COM")
  end=$(nm "$out/$name.elf" | awk '$3 == "__bss_end" { print $1 }')
  free=$(( 0xFFFC - stack - 0x$end ))
  echo "$name.COM: $image bytes; stack $stack bytes; $free bytes of the segment unused"
  echo "$name $image $((0x$end)) $stack" >> "$out/sizes.txt"
}

# One line a program: name, image bytes, end of its data and buffers (offset
# in the segment), stack bytes.
: > "$out/sizes.txt"

core_objects=""
for source in $(core_sources); do
  core_objects="$core_objects $(object_for "$source")"
done
program_objects() {
  for source in "$root"/"$1"/*.cpp; do
    object_for "$source"
  done
}

# shellcheck disable=SC2046,SC2086
link TAPSEL 8192 $core_objects $(program_objects tapsel)
# shellcheck disable=SC2046,SC2086
link ENVASK 12288 $core_objects $(program_objects envask)
# shellcheck disable=SC2086
link KEYFEED 4096 "$(object_for "$platform/start.S")" "$(object_for "$platform/runtime.cpp")" \
  "$(object_for "$feeder/keyfeed.cpp")" "$(object_for "$feeder/keyfeed_vector.S")"
