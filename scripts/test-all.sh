#!/bin/sh
# Builds everything and runs every test: the unit and end-to-end tests in a
# normal build and under AddressSanitizer+UndefinedBehaviorSanitizer, the
# freestanding check of the core, the Windows build under Wine, the DOS
# build in DOSBox, the release archives and the README's commands, and the
# fuzz targets for a bounded time.
#
# The steps run in three lanes side by side, each lane's steps one after the
# other: the tests of the two POSIX builds; Windows, DOS and the release;
# the fuzzers. A line shows each step that has passed, and a lane's whole
# output is shown when it fails. Every step has a folder of its own under
# one folder of the run as its TMPDIR (the tests' tmux servers, Wine prefix
# and DOSBox folders go there too), and every ctest test a folder of its own
# below that (tests/tools/own-tmp.sh). At the end the run's folder must hold
# nothing but empty folders, and no process of the run (a tmux server, a
# wineserver ...) may be left; what other programs write to /tmp meanwhile
# does not count.
#
# CI sets none of these; they shorten a run by hand:
#   UTILS_SKIP_ASAN=1      no sanitizer build and run
#   UTILS_SKIP_WINDOWS=1   no Windows build and Wine tests
#   UTILS_SKIP_DOS=1       no DOS build and DOSBox tests
#   UTILS_SKIP_RELEASE=1   no release archives, their tests and the README's commands
#   UTILS_SKIP_FUZZ=1      no fuzzers (FUZZ_SECONDS=n: n seconds each, default 60)
set -eu
cd "$(dirname "$0")/.."

# --- one lane (started by the run itself): sh scripts/test-all.sh lane RUN NAME ------
if [ "${1:-}" = lane ]; then
  run=$2
  lane=$3
  jobs=$(nproc 2>/dev/null || echo 2)
  # step FOLDER COMMAND...: one step, with $run/FOLDER as its TMPDIR; a
  # line on the run's terminal (descriptor 3) once it has passed.
  step() {
    folder=$run/$1
    shift
    mkdir -p "$folder"
    echo "== $*"
    began=$(date +%s)
    TMPDIR=$folder "$@" 3>&-
    echo "== $lane: $* passed in $(($(date +%s) - began)) s" >&3
  }
  case $lane in
    posix)
      step test cmake --preset test
      step test cmake --build --preset test --parallel "$jobs"
      step test ctest --preset test
      if [ -z "${UTILS_SKIP_ASAN:-}" ]; then
        step asan cmake --preset asan
        step asan cmake --build --preset asan --parallel "$jobs"
        step asan ctest --preset asan
      fi ;;
    # The same sources cross-built for the Windows console, tested under
    # Wine, and built as real DOS programs, tested in DOSBox; the release.
    # Every step that may install packages is in this lane, so that only
    # one lane at a time calls the package manager.
    platforms)
      if [ -z "${UTILS_SKIP_WINDOWS:-}" ]; then step windows sh scripts/test-windows.sh; fi
      if [ -z "${UTILS_SKIP_DOS:-}" ]; then step dos sh scripts/test-dos.sh; fi
      if [ -z "${UTILS_SKIP_RELEASE:-}" ]; then
        step release sh scripts/test-release.sh
        step readme sh scripts/test-readme.sh
      fi ;;
    fuzz)
      step fuzz sh scripts/run-fuzzers.sh ;;
  esac
  exit 0
fi

# --- the run ---------------------------------------------------------------------------
started=$(date +%s)
sh scripts/install-deps.sh test
# The answer-file tests run envask as a second user (setpriv), in an
# append-only folder (chattr), and the shell function under every shell it
# supports; the completions are tried in bash (with bash-completion), zsh
# and fish.
sh scripts/install-deps.sh util-linux e2fsprogs dash bash zsh mksh busybox fish bash-completion
# The man page and README tests.
sh scripts/install-deps.sh mandoc
skipped=""
skip() {
  [ -z "$1" ] || skipped="$skipped $2"
}
skip "${UTILS_SKIP_ASAN:-}" asan
skip "${UTILS_SKIP_WINDOWS:-}" windows
skip "${UTILS_SKIP_DOS:-}" dos
skip "${UTILS_SKIP_RELEASE:-}" release
skip "${UTILS_SKIP_FUZZ:-}" fuzz
[ -z "$skipped" ] || echo "== skipped:$skipped"
lanes="posix platforms"
[ -n "${UTILS_SKIP_FUZZ:-}" ] || lanes="$lanes fuzz"

# Short, as tmux's sockets go below it and their paths must fit in 107 bytes.
run=$(mktemp -d "${TMPDIR:-/tmp}/utils-run.XXXXXX")
# Some tests run a program as a second user, which must reach their folders.
chmod 755 "$run"
logs=$run/logs
mkdir "$logs"

# The processes, other than this script, whose environment names a folder of
# the run: "PID NAME" a line.
run_processes() {
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ "$pid" != $$ ] || continue
    grep -qaF "=$run/" "$environ" 2>/dev/null || continue
    echo "$pid $(cat "/proc/$pid/comm" 2>/dev/null)"
  done
}
# Whatever way the run ends, no process of it and none of its files stay.
# A process may start another while the last are ended: a few rounds.
finish() {
  for pid in $(cat "$logs"/*.pid 2>/dev/null); do
    kill "$pid" 2>/dev/null || true
  done
  for round in 1 2 3 4 5 6 7 8 9 10; do
    pids=$(run_processes | cut -d' ' -f1)
    [ -n "$pids" ] || break
    kill -KILL $pids 2>/dev/null || true
    sleep 0.1
  done
  rm -rf "$run"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

# A background job of sh finds SIGINT and SIGQUIT ignored and would hand
# that on to every test: each lane gets them back at their defaults.
exec 3>&1
for lane in $lanes; do
  env --default-signal=INT,QUIT sh "$0" lane "$run" "$lane" >"$logs/$lane.log" 2>&1 &
  echo $! >"$logs/$lane.pid"
done
status=0
for lane in $lanes; do
  if ! wait "$(cat "$logs/$lane.pid")"; then
    echo "== the $lane lane failed:" >&2
    cat "$logs/$lane.log" >&2
    status=1
  fi
  rm "$logs/$lane.pid"
done
exec 3>&-
[ "$status" -eq 0 ] || exit 1
# The fuzzers' summaries, and the benchmarks' targets missed (no test).
grep -h -e '_fuzz: ' -e '^MISSED' "$logs"/*.log || true

# Whatever a test left behind in its folder or running is a fault of that test.
left=$(cd "$run" && find . -path ./logs -prune -o ! -type d -print | sed 's|^\./||' | LC_ALL=C sort)
if [ -n "$left" ]; then
  echo "the tests left these in their temporary folders:" >&2
  echo "$left" | sed 's/^/  /' >&2
  status=1
fi
running=$(run_processes)
if [ -n "$running" ]; then
  echo "the tests left these processes running (now ended):" >&2
  echo "$running" | sed 's/^/  /' >&2
  status=1
fi
[ "$status" -eq 0 ] || exit 1

minutes=$(( ($(date +%s) - started + 30) / 60 ))
echo "all tests passed in about $minutes min${skipped:+ (skipped:$skipped)}"
