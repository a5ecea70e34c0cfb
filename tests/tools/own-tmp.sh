#!/bin/sh
# Usage: own-tmp.sh NAME COMMAND [ARGUMENT...]
# Runs one test with a temporary folder of its own, NAME.XXXXXX under
# $TMPDIR (the test run gives each of its steps a folder) or /tmp, as its
# TMPDIR and TMUX_TMPDIR, so that tests running side by side never meet in a
# shared folder. Fails the test when it leaves anything there, and lists it;
# the folder goes either way. TMPDIR had better be short: the tests' tmux
# sockets go below it, and a socket's path must fit in 107 bytes.
set -u
name=$1
shift
root=${TMPDIR:-/tmp}
folder=$(mktemp -d "$root/$name.XXXXXX") || exit 1
# Open to all as /tmp is: some tests run a program as a second user.
chmod 1777 "$folder"
trap 'rm -rf "$folder"' EXIT
trap 'exit 130' INT TERM HUP
TMPDIR=$folder TMUX_TMPDIR=$folder "$@"
status=$?
left=$(cd "$folder" && find . -mindepth 1 | LC_ALL=C sort)
if [ -n "$left" ]; then
  echo "$name left these in its temporary folder:" >&2
  echo "$left" | sed 's|^\./|  |' >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
