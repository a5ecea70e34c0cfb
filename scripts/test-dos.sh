#!/bin/sh
# Builds TAPSEL.COM and ENVASK.COM and runs their tests in DOSBox, headless.
# Installs dosbox and the 32-bit compiler support when they are missing and
# the script runs as root.
set -eu
cd "$(dirname "$0")/.."

missing=""
command -v dosbox >/dev/null 2>&1 || missing="$missing dosbox"
dpkg-query -W -f='${Status}' g++-multilib 2>/dev/null | grep -q "install ok installed" || missing="$missing g++-multilib"
if [ -n "$missing" ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing Debian packages:$missing (run as root to install them)" >&2
    exit 1
  fi
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

sh scripts/build-dos.sh build-dos
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy DOS_BUILD="$PWD/build-dos"
# Every DOSBox session has a time limit of its own; this one bounds the rest.
timeout 600 python3 -m unittest discover -s tests/dos -p 'test_*.py'
echo "DOS tests passed"
