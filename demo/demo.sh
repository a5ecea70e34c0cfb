#!/bin/sh
# Builds the programs and runs them from a script, the way a batch file
# would: ask, branch on the exit code, carry on.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
sh "$here/scripts/install-deps.sh" build
if [ ! -x "$here/build/bin/tapsel" ] || [ -n "${REBUILD:-}" ]; then
  cmake -S "$here" -B "$here/build" >/dev/null
fi
cmake --build "$here/build" --parallel >/dev/null
bin=$here/build/bin

echo "== tapsel: one key out of a list =="
set +e
"$bin/tapsel" -p "Shall we go on?"
answer=$?
set -e
case $answer in
  1) echo "You chose yes (exit code 1)." ;;
  2) echo "You chose no (exit code 2)." ;;
  255) echo "You pressed Ctrl+C (exit code 255)."; exit 0 ;;
  *) echo "exit code $answer" ;;
esac

echo
echo "== tapsel: a list of its own, Enter for the default, 5 seconds to decide =="
set +e
"$bin/tapsel" -k RGB -d G -t B,5 -p "Red, green or blue?"
colour=$?
set -e
case $colour in
  1) echo "Red it is." ;;
  2) echo "Green it is." ;;
  3) echo "Blue it is." ;;
  255) echo "Interrupted."; exit 0 ;;
esac

echo
echo "== envask: edit a value (Enter keeps it, Esc clears it, Ctrl+C cancels) =="
# Plain sh cannot tell the function file where it lies, so name the program.
ENVASK_PROGRAM=$bin/envask
. "$bin/envask.sh"
city="Amsterdam"
set +e
envask_read city -p "Your city: " -l 40
edited=$?
set -e
case $edited in
  0) printf 'The script received: [%s]\n' "$city" ;;
  1) echo "Cancelled with Ctrl+C (exit code 1); city is still [$city]." ;;
  2) echo "Nothing entered (exit code 2); city is still [$city]." ;;
  *) echo "exit code $edited" ;;
esac

echo
echo "== envask: a masked answer, kept out of sight =="
secret=
set +e
envask_read secret -m -p "Password: "
edited=$?
set -e
if [ "$edited" -eq 0 ]; then
  echo "The script received a password of ${#secret} characters."
fi
