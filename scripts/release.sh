#!/bin/sh
# Builds the release archives into dist/:
#   tapsel-envask-VERSION-linux-x86_64.tar.gz   static programs, envask.sh,
#                                               man pages, README, NEWS,
#                                               LICENSE
#   tapsel-envask_VERSION_amd64.deb             the same for Debian, linked
#                                               against the system's C
#                                               library, made by the Debian
#                                               tools from debian/
#   tapsel-envask-VERSION-windows-x86_64.zip    tapsel.exe, envask.exe,
#                                               README.txt, LICENSE.txt
#   tapsel-envask-VERSION-dos.zip               TAPSEL.COM, ENVASK.COM,
#                                               README.TXT, LICENSE.TXT
#   SHA256SUMS
# The zips' readmes are packaging/README-windows.txt and README-dos.txt,
# plain text for those systems.
# Every archive is reproducible: the same commit gives the same bytes, with
# the commit's time as every file's time (SOURCE_DATE_EPOCH, unless set),
# files in name order, owned by root.
# Environment: RELEASE_BUILD (build folders, default build-release/),
# RELEASE_DIST (default dist/).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
sh scripts/install-deps.sh cmake make g++ g++-multilib g++-mingw-w64-x86-64 zip dpkg-dev debhelper

version=$(sh scripts/project-version.sh)
name=tapsel-envask-$version
build=${RELEASE_BUILD:-$root/build-release}
dist=${RELEASE_DIST:-$root/dist}
: "${SOURCE_DATE_EPOCH:=$(git log -1 --format=%ct 2>/dev/null || date +%s)}"
export SOURCE_DATE_EPOCH
# zip stores local time.
export TZ=UTC
umask 022
jobs=$(nproc 2>/dev/null || echo 2)

rm -rf "$dist" "$build/stage"
mkdir -p "$dist" "$build/stage"
stage=$build/stage

# Gives every staged file the fixed time and plain modes.
settle() {
  find "$1" -type d -exec chmod 755 {} +
  find "$1" -type f -exec chmod go-w,a+r {} +
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# Text with CR LF line ends, for Windows and DOS, with the version put in.
crlf() { sed "s/\r\$//; s/@VERSION@/$version/g; s/\$/\r/" "$1" > "$2"; }

# zip ARCHIVE FOLDER: the folder's files, in name order, no extra fields.
zip_folder() {
  archive=$1
  (cd "$2" && find . -type f | LC_ALL=C sort | sed 's|^\./||' | zip -X -D -q -9 "$archive" -@)
}

# copy_sources FOLDER: the source tree without build folders and archives:
# the files git knows and the new ones it does not ignore.
copy_sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | tar --null --ignore-failed-read -T - -cf - | tar -xf - -C "$1"
  else
    tar --exclude='./build*' --exclude=./dist -cf - . | tar -xf - -C "$1"
  fi
}

# --- Linux: static programs in the tarball -------------------------------------
echo "== static Linux programs"
cmake -S "$root" -B "$build/linux" -DCMAKE_BUILD_TYPE=Release -DUTILS_STATIC=ON -DUTILS_WERROR=ON >/dev/null
cmake --build "$build/linux" --parallel "$jobs" >/dev/null
cmake --install "$build/linux" --prefix "$stage/$name-linux-x86_64" --strip >/dev/null
settle "$stage/$name-linux-x86_64"
tar -C "$stage" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
  --format=gnu -cf - "$name-linux-x86_64" | gzip -n -9 > "$dist/$name-linux-x86_64.tar.gz"

# --- Debian package --------------------------------------------------------------
# dpkg-buildpackage builds in the source tree and puts the package beside it,
# so it works on a copy. The package's time is SOURCE_DATE_EPOCH; no debug
# symbol package is made.
echo "== Debian package"
rm -rf "$build/deb"
mkdir -p "$build/deb/source"
copy_sources "$build/deb/source"
if ! (cd "$build/deb/source" && DEB_BUILD_OPTIONS=noautodbgsym dpkg-buildpackage -b -us -uc) > "$build/deb/build.log" 2>&1; then
  cat "$build/deb/build.log"
  echo "dpkg-buildpackage failed" >&2
  exit 1
fi
cp "$build/deb/tapsel-envask_${version}_amd64.deb" "$dist/"

# --- Windows -------------------------------------------------------------------
echo "== Windows programs"
cmake -S "$root" -B "$build/windows" --toolchain "$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DUTILS_WERROR=ON >/dev/null
cmake --build "$build/windows" --parallel "$jobs" >/dev/null
windows=$stage/windows
mkdir -p "$windows"
for program in tapsel envask; do
  x86_64-w64-mingw32-strip -o "$windows/$program.exe" "$build/windows/bin/$program.exe"
done
crlf packaging/README-windows.txt "$windows/README.txt"
crlf LICENSE "$windows/LICENSE.txt"
settle "$windows"
zip_folder "$dist/$name-windows-x86_64.zip" "$windows"

# --- DOS -----------------------------------------------------------------------
echo "== DOS programs"
sh scripts/build-dos.sh "$build/dos" >/dev/null
dos=$stage/dos
mkdir -p "$dos"
cp "$build/dos/TAPSEL.COM" "$build/dos/ENVASK.COM" "$dos/"
crlf packaging/README-dos.txt "$dos/README.TXT"
crlf LICENSE "$dos/LICENSE.TXT"
settle "$dos"
zip_folder "$dist/$name-dos.zip" "$dos"

(cd "$dist" && sha256sum -- *.tar.gz *.deb *.zip > SHA256SUMS)
echo "release $version in $dist:"
(cd "$dist" && ls -l -- *.tar.gz *.deb *.zip SHA256SUMS | awk '{ print "  " $5 "  " $9 }')
