#!/bin/sh
# Builds everything and runs every test: the unit and end-to-end tests in a
# normal build and under AddressSanitizer+UndefinedBehaviorSanitizer, the
# freestanding check of the core, the Windows build under Wine, the DOS
# build in DOSBox, the release archives and the README's commands, and the
# fuzz targets for a bounded time. At the end /tmp must hold nothing that
# was not there at the start.
#
# CI sets none of these; they shorten a run by hand:
#   UTILS_SKIP_ASAN=1      no sanitizer build and run
#   UTILS_SKIP_WINDOWS=1   no Windows build and Wine tests
#   UTILS_SKIP_DOS=1       no DOS build and DOSBox tests
#   UTILS_SKIP_RELEASE=1   no release archives, their tests and the README's commands
#   UTILS_SKIP_FUZZ=1      no fuzzers (FUZZ_SECONDS=n: n seconds each, default 60)
set -eu
cd "$(dirname "$0")/.."
started=$(date +%s)

# Two levels deep, for tmux's and Wine's folders of sockets. A clone that
# itself lives in /tmp keeps its build folders: those are not left-overs.
root=$(pwd -P)
tmp_listing() {
  find /tmp -mindepth 1 -maxdepth 2 2>/dev/null | LC_ALL=C sort | while IFS= read -r path; do
    case "$(cd "$(dirname "$path")" 2>/dev/null && pwd -P)/$(basename "$path")/" in
      "$root"/*) ;;
      *) echo "$path" ;;
    esac
  done
}
tmp_before=$(tmp_listing)

sh scripts/install-deps.sh test
# The answer-file tests run envask as a second user (setpriv), in an
# append-only folder (chattr), and the shell function under every shell it
# supports; the completions are tried in bash (with bash-completion), zsh
# and fish.
sh scripts/install-deps.sh util-linux e2fsprogs dash bash zsh mksh busybox fish bash-completion
# The man page and README tests.
sh scripts/install-deps.sh mandoc
jobs=$(nproc 2>/dev/null || echo 2)
skipped=""
skip() {
  skipped="$skipped $1"
  echo "== skipped: $1"
}

cmake --preset test
cmake --build --preset test --parallel "$jobs"
ctest --preset test

if [ -z "${UTILS_SKIP_ASAN:-}" ]; then
  cmake --preset asan
  cmake --build --preset asan --parallel "$jobs"
  ctest --preset asan
else
  skip asan
fi

# The same sources cross-built for the Windows console, tested under Wine,
# and built as real DOS programs, tested in DOSBox.
if [ -z "${UTILS_SKIP_WINDOWS:-}" ]; then sh scripts/test-windows.sh; else skip windows; fi
if [ -z "${UTILS_SKIP_DOS:-}" ]; then sh scripts/test-dos.sh; else skip dos; fi

if [ -z "${UTILS_SKIP_RELEASE:-}" ]; then
  sh scripts/test-release.sh
  sh scripts/test-readme.sh
else
  skip release
fi

if [ -z "${UTILS_SKIP_FUZZ:-}" ]; then sh scripts/run-fuzzers.sh; else skip fuzz; fi

# Whatever a test left behind in /tmp is a fault of that test.
left=$(tmp_listing | while IFS= read -r path; do
  case "
$tmp_before
" in
    *"
$path
"*) ;;
    *) echo "$path" ;;
  esac
done)
if [ -n "$left" ]; then
  echo "the tests left these in /tmp:" >&2
  echo "$left" | sed 's/^/  /' >&2
  exit 1
fi

minutes=$(( ($(date +%s) - started + 30) / 60 ))
echo "all tests passed in about $minutes min${skipped:+ (skipped:$skipped)}"
