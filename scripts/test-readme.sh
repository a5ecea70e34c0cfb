#!/bin/sh
# Runs the commands that README.md shows in its sh blocks, so that none of
# them goes stale. Each line is matched against the table below: it is run
# here (install commands into a scratch folder instead of the system, the
# benchmarks in a short mode), or named as run by another part of the test
# run, or as one to try by hand. A line the table does not know fails the
# test, and so does a version in the README other than the project's. Wants
# dist/ from scripts/release.sh. The examples of "Using them from a script"
# run in tests/e2e/test_readme.py.
set -eu
cd "$(dirname "$0")/.."
version=$(sh scripts/project-version.sh)
# The benchmarks import the tests' tools; no byte code in the tree.
export PYTHONDONTWRITEBYTECODE=1
work=$(mktemp -d "${TMPDIR:-/tmp}/utils-readme.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP
fail() {
  echo "README test failed: $*" >&2
  exit 1
}

others=$(grep -o -E '(tapsel-envask[-_]|tapsel |envask )[0-9]+\.[0-9][0-9.]*[0-9]' README.md | grep -v -F "$version" || true)
[ -z "$others" ] || fail "the README names another version: $others"

# The command lines of the sh blocks outside the script examples, comments
# dropped, the version written as VERSION.
awk '
  /^## / { section = $0 }
  /^ *```sh$/ { inside = 1; next }
  /^ *```$/ { inside = 0; next }
  inside && section != "## Using them from a script" { sub(/^ +/, ""); sub(/ +#.*$/, ""); if ($0 != "") print }
' README.md | sed "s/$version/VERSION/g" > "$work/commands"
[ -s "$work/commands" ] || fail "no commands found in README.md"

# A benchmark's targets are no test: a missed one is reported, not failed.
bench() {
  if python3 "$@" > "$work/bench.log" 2>&1; then
    tail -n 1 "$work/bench.log"
  elif grep -q '^MISSED' "$work/bench.log"; then
    grep '^MISSED' "$work/bench.log"
  else
    cat "$work/bench.log"
    fail "python3 $*"
  fi
}

installed_files="bin/tapsel bin/envask share/tapsel-envask/envask.sh share/man/man1/tapsel.1 share/man/man1/envask.1
  share/doc/tapsel-envask/README.md share/doc/tapsel-envask/NEWS share/doc/tapsel-envask/LICENSE
  share/bash-completion/completions/tapsel share/bash-completion/completions/envask
  share/zsh/site-functions/_tapsel share/zsh/site-functions/_envask
  share/fish/vendor_completions.d/tapsel.fish share/fish/vendor_completions.d/envask.fish
  share/fish/vendor_functions.d/envask_read.fish"
check_installed() {
  for file in $installed_files; do
    [ -f "$1/$file" ] || fail "$2 did not install $file"
  done
  for program in bin/tapsel bin/envask; do
    [ -x "$1/$program" ] || fail "$2 installed $program without the execute bit"
  done
  # A file to source is data: no execute bit.
  [ ! -x "$1/share/tapsel-envask/envask.sh" ] || fail "$2 installed envask.sh as a program"
}

uninstalled=""
while IFS= read -r line; do
  case $line in
    "sh demo/demo.sh" | "/usr/lib/wine/wine64 build-windows/bin/tapsel.exe -k YNC -p \"Go on?\"; echo \"exit code \$?\"" | \
    "/usr/lib/wine/wine64 cmd" | "dosbox -c \"mount c build-dos\" -c \"c:\"")
      echo "by hand: $line" ;;
    "sh scripts/test-all.sh" | "cmake --preset test && cmake --build --preset test && ctest --preset test" | \
    "cmake --preset windows && cmake --build --preset windows" | "sh scripts/test-windows.sh" | \
    "sh scripts/build-dos.sh" | "sh scripts/test-dos.sh" | "sh scripts/release.sh" | "sh scripts/test-release.sh" | \
    "dpkg -i dist/tapsel-envask_VERSION_amd64.deb")
      echo "run by the test run: $line" ;;
    "tar -xzf dist/tapsel-envask-VERSION-linux-x86_64.tar.gz -C /usr/local --strip-components=1 --no-overwrite-dir")
      echo "run: $line (into a scratch folder)"
      mkdir -p "$work/usr-local"
      tar -xzf "dist/tapsel-envask-$version-linux-x86_64.tar.gz" -C "$work/usr-local" --strip-components=1 --no-overwrite-dir
      check_installed "$work/usr-local" "the tarball" ;;
    "cmake -S . -B build && cmake --build build")
      echo "run: $line"
      { cmake -S . -B build && cmake --build build; } > "$work/build.log" 2>&1 || { cat "$work/build.log"; fail "$line"; } ;;
    "cmake --install build --prefix /usr/local")
      echo "run: $line (with DESTDIR)"
      DESTDIR=$work/destdir cmake --install build --prefix /usr/local > /dev/null
      check_installed "$work/destdir/usr/local" "cmake --install"
      extra=$(cd "$work/destdir/usr/local" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
      [ "$extra" = "$(echo $installed_files | tr ' ' '\n' | LC_ALL=C sort | tr '\n' ' ')" ] ||
        fail "cmake --install put these files: $extra"
      cmake --install build --prefix "$work/prefix" > /dev/null
      check_installed "$work/prefix" "cmake --install --prefix" ;;
    "xargs rm -f < build/install_manifest.txt")
      # The last install went to the scratch prefix without DESTDIR.
      echo "run: $line (the scratch prefix's install)"
      xargs rm -f < build/install_manifest.txt
      left=$(find "$work/prefix" -type f)
      [ -z "$left" ] || fail "$line left: $left"
      uninstalled="$uninstalled $work/prefix" ;;
    "tar -tzf dist/tapsel-envask-VERSION-linux-x86_64.tar.gz --strip-components=1 --show-transformed-names | grep -v '/\$' | (cd /usr/local && xargs rm -f)")
      echo "run: $line (in the scratch folder)"
      tar -tzf "dist/tapsel-envask-$version-linux-x86_64.tar.gz" --strip-components=1 --show-transformed-names |
        grep -v '/$' | (cd "$work/usr-local" && xargs rm -f)
      left=$(find "$work/usr-local" -type f)
      [ -z "$left" ] || fail "$line left: $left"
      uninstalled="$uninstalled $work/usr-local" ;;
    "rmdir /usr/local/share/tapsel-envask /usr/local/share/doc/tapsel-envask")
      echo "run: $line (in the scratch folders)"
      for folder in $uninstalled; do
        rmdir "$folder/share/tapsel-envask" "$folder/share/doc/tapsel-envask"
      done ;;
    "python3 bench/tapsel_bench.py")
      echo "run: $line --quick --repeat 3"
      bench bench/tapsel_bench.py --quick --repeat 3 ;;
    "python3 bench/editor_bytes.py")
      echo "run: $line"
      bench bench/editor_bytes.py ;;
    "python3 bench/paste_bench.py")
      echo "run: $line"
      bench bench/paste_bench.py ;;
    "python3 bench/slow_link.py")
      echo "run: $line --repeat 3"
      bench bench/slow_link.py --repeat 3 ;;
    *)
      fail "a README command that the test run does not run: $line" ;;
  esac
done < "$work/commands"
echo "README commands passed"
