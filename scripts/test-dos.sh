#!/bin/sh
# Builds TAPSEL.COM and ENVASK.COM and runs their tests in DOSBox, headless.
# Installs dosbox and the 32-bit compiler support when they are missing and
# the script runs as root.
set -eu
cd "$(dirname "$0")/.."

sh scripts/install-deps.sh dosbox g++-multilib

sh scripts/build-dos.sh build-dos
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy DOS_BUILD="$PWD/build-dos"
# Every DOSBox session has a time limit of its own; this one bounds the rest.
timeout 600 python3 -m unittest discover -s tests/dos -p 'test_*.py'
echo "DOS tests passed"
