#!/bin/sh
# Tests the release: builds the archives twice (in build folders of their
# own) and compares every byte; checks that SHA256SUMS lists and matches
# every archive, that names, package and programs carry the one version,
# that the Linux programs are static and pass the tmux tests, that the
# Windows and DOS zips hold what they should with CR LF text, that lintian
# finds nothing to warn about in the .deb and its programs use the system's
# C library, and, as root, that the .deb installs with dpkg -i and goes
# again with dpkg -r.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
sh scripts/install-deps.sh zip unzip dpkg-dev binutils tmux python3 mandoc lintian fish bash-completion zsh

version=$(sh scripts/project-version.sh)
name=tapsel-envask-$version
# The second build runs in a folder of its own beside the first, so that a
# build path that leaks into an archive shows as a difference.
work=$(mktemp -d "$root/build-release-test.XXXXXX")
# The answer-file tests run the unpacked programs as a second user too.
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP
fail() {
  echo "release test failed: $*" >&2
  exit 1
}

sh scripts/release.sh
RELEASE_BUILD=$work/build RELEASE_DIST=$work/dist sh scripts/release.sh >/dev/null

# --- every archive, reproducible and summed --------------------------------------
archives="$name-linux-x86_64.tar.gz tapsel-envask_${version}_amd64.deb $name-windows-x86_64.zip $name-dos.zip"
for archive in $archives SHA256SUMS; do
  [ -f "dist/$archive" ] || fail "dist/$archive is missing"
  cmp -s "dist/$archive" "$work/dist/$archive" || fail "$archive differs between two builds"
done
[ "$(ls dist | LC_ALL=C sort | tr '\n' ' ')" = "$(echo $archives SHA256SUMS | tr ' ' '\n' | LC_ALL=C sort | tr '\n' ' ')" ] ||
  fail "dist/ holds other files: $(ls dist)"
listed=$(awk '{ print $2 }' dist/SHA256SUMS | LC_ALL=C sort | tr '\n' ' ')
[ "$listed" = "$(echo $archives | tr ' ' '\n' | LC_ALL=C sort | tr '\n' ' ')" ] || fail "SHA256SUMS lists: $listed"
(cd dist && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"

# --- Linux tarball: static programs that pass the tmux tests ---------------------
tar -xzf "dist/$name-linux-x86_64.tar.gz" -C "$work"
linux=$work/$name-linux-x86_64
for file in bin/tapsel bin/envask share/tapsel-envask/envask.sh share/man/man1/tapsel.1 share/man/man1/envask.1 \
    share/doc/tapsel-envask/README.md share/doc/tapsel-envask/NEWS share/doc/tapsel-envask/LICENSE \
    share/bash-completion/completions/tapsel share/bash-completion/completions/envask \
    share/zsh/site-functions/_tapsel share/zsh/site-functions/_envask \
    share/fish/vendor_completions.d/tapsel.fish share/fish/vendor_completions.d/envask.fish \
    share/fish/vendor_functions.d/envask_read.fish; do
  [ -f "$linux/$file" ] || fail "the tarball lacks $file"
done
for program in tapsel envask; do
  readelf -lW "$linux/bin/$program" | grep -q 'Requesting program interpreter' &&
    fail "$program asks for a program interpreter: not static"
  readelf -dW "$linux/bin/$program" | grep -q NEEDED && fail "$program needs shared libraries"
done
mandoc -Tlint -Wwarning "$linux/share/man/man1/tapsel.1" "$linux/share/man/man1/envask.1"
# The tmux tests, all at once, with the programs from the tarball (those of
# the line editor's test driver and the README's install need the build).
export UTILS_BIN="$linux/bin" UTILS_VERSION="$version" PYTHONDONTWRITEBYTECODE=1 work
ls tests/e2e/test_*.py | grep -v -e test_editor.py -e test_readme.py |
  xargs -P "$(nproc 2>/dev/null || echo 2)" -I{} sh -c \
    'name=$(basename "$1" .py); sh tests/tools/own-tmp.sh "$name" python3 "$1" -q > "$work/$name.log" 2>&1 ||
      touch "$work/$name.failed"' sh {}
for failed in "$work"/*.failed; do
  [ -e "$failed" ] || continue
  name=$(basename "$failed" .failed)
  cat "$work/$name.log"
  fail "$name with the static programs"
done

# --- the .deb: lintian, the files where Debian expects them, dynamic programs ----
deb=dist/tapsel-envask_${version}_amd64.deb
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
# No error and no warning from lintian, pedantic; an override only below a
# comment that says why. lintian leaves a folder of its own in TMPDIR.
mkdir "$work/lintian-tmp"
if ! TMPDIR=$work/lintian-tmp lintian --pedantic --info --show-overrides --fail-on error,warning "$deb" \
    > "$work/lintian.log" 2>&1 ||
    grep -q '^[EW]: ' "$work/lintian.log"; then
  cat "$work/lintian.log"
  fail "lintian reports errors or warnings on the package"
fi
grep '^[A-Z]: ' "$work/lintian.log" | sed 's/^/lintian: /' || true
for overrides in debian/*lintian-overrides debian/source/lintian-overrides; do
  [ -f "$overrides" ] || continue
  awk '/^#/ { commented = 1; next } /^[ \t]*$/ { commented = 0; next } !commented { bad = 1 } END { exit bad }' \
    "$overrides" || fail "$overrides has an override without a comment above it"
done
packaged=$work/deb
dpkg-deb -x "$deb" "$packaged"
outside=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | grep -v -e '^\./$' -e '^\./usr/' || true)
[ -z "$outside" ] || fail "the package puts files outside /usr: $outside"
for file in usr/bin/tapsel usr/bin/envask usr/share/tapsel-envask/envask.sh \
    usr/share/man/man1/tapsel.1.gz usr/share/man/man1/envask.1.gz \
    usr/share/doc/tapsel-envask/copyright usr/share/doc/tapsel-envask/changelog.gz \
    usr/share/doc/tapsel-envask/NEWS.gz \
    usr/share/bash-completion/completions/tapsel usr/share/bash-completion/completions/envask \
    usr/share/zsh/vendor-completions/_tapsel usr/share/zsh/vendor-completions/_envask \
    usr/share/fish/vendor_completions.d/tapsel.fish usr/share/fish/vendor_completions.d/envask.fish \
    usr/share/fish/vendor_functions.d/envask_read.fish; do
  [ -f "$packaged/$file" ] || fail "the package lacks /$file"
done
[ -e "$packaged/usr/bin/envask.sh" ] && fail "the package puts envask.sh among the programs"
[ "$(stat -c %a "$packaged/usr/share/tapsel-envask/envask.sh")" = 644 ] || fail "the package's envask.sh is not mode 0644"
gzip -t "$packaged/usr/share/man/man1/tapsel.1.gz" "$packaged/usr/share/man/man1/envask.1.gz"
# Linked against the system's C library, which the package depends on.
for program in tapsel envask; do
  readelf -lW "$packaged/usr/bin/$program" | grep -q 'Requesting program interpreter' ||
    fail "the package's $program is static"
  needed=$(readelf -dW "$packaged/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  [ "$needed" = "libc.so.6 " ] || fail "the package's $program needs: $needed"
done
dpkg-deb -f "$deb" Depends | grep -q '^libc6 (>= [0-9.]*)' || fail "the package's Depends is: $(dpkg-deb -f "$deb" Depends)"

# --- Windows and DOS zips --------------------------------------------------------
# Every line ends in CR LF.
all_crlf() { [ "$(grep -c "$(printf '\r')\$" "$1")" -eq "$(wc -l < "$1")" ] && [ -s "$1" ]; }
check_zip() {
  archive=$1
  shift
  folder=$work/$(basename "$archive" .zip)
  mkdir -p "$folder"
  unzip -q "$archive" -d "$folder"
  [ "$(unzip -Z1 "$archive" | tr '\n' ' ')" = "$* " ] || fail "$archive holds $(unzip -Z1 "$archive" | tr '\n' ' ')"
  for text in "$folder"/*.txt "$folder"/*.TXT; do
    [ -f "$text" ] || continue
    all_crlf "$text" || fail "$(basename "$text") in $archive has lines without CR LF"
  done
}
check_zip "dist/$name-windows-x86_64.zip" LICENSE.txt README.txt envask.exe tapsel.exe
check_zip "dist/$name-dos.zip" ENVASK.COM LICENSE.TXT README.TXT TAPSEL.COM
# The readmes are plain ASCII text for their systems, with the version: the
# DOS one fits a DOS screen (79 columns, so no line wraps), the Windows one
# tells about cmd and the console's code page.
plain_text() {
  LC_ALL=C tr -d '\r' < "$1" | LC_ALL=C grep -n '[^ -~]' | head -3 | grep . && fail "$2 holds other than plain ASCII"
  LC_ALL=C tr -d '\r' < "$1" | grep -n -e '^```' -e '^#' -e '](' | head -3 | grep . && fail "$2 holds Markdown"
  grep -q -F "$version" "$1" || fail "$2 does not name the version $version"
}
plain_text "$work/$name-dos/README.TXT" "the DOS README.TXT"
wide=$(tr -d '\r' < "$work/$name-dos/README.TXT" | awk 'length > 79 { n++ } END { print n + 0 }')
[ "$wide" -eq 0 ] || fail "the DOS README.TXT has $wide lines over 79 columns"
grep -q 'ERRORLEVEL' "$work/$name-dos/README.TXT" || fail "the DOS README.TXT does not tell about ERRORLEVEL"
plain_text "$work/$name-windows-x86_64/README.txt" "the Windows README.txt"
for topic in 'chcp 65001' 'cmd.exe' 'errorlevel'; do
  grep -q -F "$topic" "$work/$name-windows-x86_64/README.txt" || fail "the Windows README.txt does not tell about $topic"
done
for program in "$work/$name-windows-x86_64/tapsel.exe" "$work/$name-windows-x86_64/envask.exe" \
    "$work/$name-dos/TAPSEL.COM" "$work/$name-dos/ENVASK.COM"; do
  grep -q -a -F "$version" "$program" || fail "$(basename "$program") does not carry the version $version"
done
for program in TAPSEL ENVASK; do
  size=$(wc -c < "$work/$name-dos/$program.COM")
  [ "$size" -le 16384 ] || fail "$program.COM has $size bytes, more than 16 KiB"
done

# --- dpkg -i and dpkg -r, as root ---------------------------------------------------
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: dpkg -i and dpkg -r not tried"
elif dpkg-query -W -f='${Status}' tapsel-envask 2>/dev/null | grep -q 'ok installed'; then
  echo "tapsel-envask is installed already: dpkg -i and dpkg -r not tried, it stays"
else
  dpkg -i "$deb" >/dev/null
  for file in $(dpkg-deb -c "$deb" | awk '$1 ~ /^-/ { sub(/^\./, "", $6); print $6 }'); do
    [ -f "$file" ] || { dpkg -r tapsel-envask >/dev/null; fail "dpkg -i did not install $file"; }
  done
  # The installed function file finds the installed program, with no PATH.
  shown=$(PATH=/nonexistent /bin/bash -c '. /usr/share/tapsel-envask/envask.sh && envask_read answer --version') ||
    { dpkg -r tapsel-envask >/dev/null; fail "the installed envask.sh does not run /usr/bin/envask"; }
  [ "$shown" = "envask $version" ] || { dpkg -r tapsel-envask >/dev/null; fail "the installed envask.sh ran: $shown"; }
  # fish loads the installed function by itself, and it runs /usr/bin/envask.
  if command -v fish >/dev/null; then
    mkdir -p "$work/fish-home"
    shown=$(HOME=$work/fish-home XDG_CONFIG_HOME=$work/fish-home XDG_DATA_HOME=$work/fish-home PATH=/nonexistent \
      "$(command -v fish)" -c 'envask_read answer --version') ||
      { dpkg -r tapsel-envask >/dev/null; fail "the installed envask_read.fish does not run /usr/bin/envask"; }
    [ "$shown" = "envask $version" ] || { dpkg -r tapsel-envask >/dev/null; fail "the installed envask_read.fish ran: $shown"; }
  fi
  installed=$(dpkg -L tapsel-envask)
  dpkg -r tapsel-envask >/dev/null
  dpkg-query -W tapsel-envask >/dev/null 2>&1 && [ -n "$(dpkg-query -W -f='${Status}' tapsel-envask | grep -v not-installed)" ] &&
    fail "dpkg -r left the package registered"
  for file in $installed; do
    case $file in
      /usr/bin/* | /usr/share/man/man1/* | /usr/share/doc/tapsel-envask* | /usr/share/tapsel-envask* | \
      /usr/share/bash-completion/completions/* | /usr/share/zsh/vendor-completions/* | /usr/share/fish/vendor_*/*)
        [ -e "$file" ] && fail "dpkg -r left $file" ;;
    esac
  done
fi
echo "release tests passed"
