#!/bin/sh
# Cross-builds tapsel.exe and envask.exe for 64-bit Windows (preset
# "windows") and runs their end-to-end tests under Wine in tmux. Installs the
# cross compiler and Wine first when run as root and they are missing. One
# Wine prefix is made for the run and its server kept up until the end.
# Exits non-zero when a step or a test fails.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

# --- packages ---------------------------------------------------------------
sh scripts/install-deps.sh cmake make g++-mingw-w64-x86-64 wine64 tmux python3

# Debian's wine64 keeps its loader and server out of PATH unless the "wine"
# package is there too.
find_tool() {
  for candidate in "$@"; do
    if command -v "$candidate" >/dev/null 2>&1; then
      command -v "$candidate"
      return 0
    fi
    if [ -x "$candidate" ]; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}
WINE=$(find_tool wine64 /usr/lib/wine/wine64 wine) || { echo "no Wine loader found" >&2; exit 1; }
wineserver=$(find_tool wineserver /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver) ||
  { echo "no wineserver found" >&2; exit 1; }

# --- build ------------------------------------------------------------------
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset windows >/dev/null
cmake --build --preset windows --parallel "$jobs"

# --- Wine ---------------------------------------------------------------------
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/utils-wine-prefix.XXXXXX")
export WINE WINEPREFIX
export WINEDEBUG=-all
# No downloads or dialogs for .NET and HTML support, which nothing here uses.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
# The server keeps its socket in a folder of its own, server-DEVICE-INODE (of
# the prefix, in hexadecimal), under /tmp/.wine-UID or a wine-XXXXXX in
# TMPDIR or /tmp (as Debian's Wine does), which outlives the server.
server_name=server-$(stat -c %D "$WINEPREFIX")-$(printf %x "$(stat -c %i "$WINEPREFIX")")
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  for folder in "/tmp/.wine-$(id -u)" /tmp/wine-* "${TMPDIR:-/tmp}"/wine-*; do
    [ -d "$folder/$server_name" ] || continue
    rm -rf "${folder:?}/$server_name"
    rmdir "$folder" 2>/dev/null || true   # unless another server still uses it
  done
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

"$wineserver" -p
"$WINE" wineboot -i </dev/null >/dev/null 2>&1

# --- tests --------------------------------------------------------------------
export UTILS_WIN_BIN="$root/build-windows/bin"
UTILS_VERSION=$(sh scripts/project-version.sh)
export UTILS_VERSION
export PYTHONDONTWRITEBYTECODE=1
cd "$root/tests/windows"
python3 -m unittest discover -s . -p 'test_*.py' </dev/null
echo "windows tests passed"
