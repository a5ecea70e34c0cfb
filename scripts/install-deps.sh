#!/bin/sh
# Installs the Debian packages that are missing, when run as root.
# Usage: install-deps.sh build|test|PACKAGE...
set -eu
build_packages="cmake make g++"
test_packages="$build_packages g++-multilib libgtest-dev libgmock-dev tmux python3 clang libclang-rt-14-dev pkg-config libvterm-dev locales libfaketime unicode-data"
case ${1:-build} in
  build) wanted=$build_packages ;;
  test) wanted=$test_packages ;;
  *) wanted="$*" ;;
esac
missing=""
for package in $wanted; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing Debian packages:$missing (run as root to install them)" >&2
  exit 0
fi
echo "installing:$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends $missing >/dev/null
