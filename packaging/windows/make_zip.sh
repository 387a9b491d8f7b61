#!/bin/sh
# The zip for Windows: both programs of each Windows build, the sysop's
# README.txt of this folder, the LICENSE, the manual pages as text, the
# example template and this folder's example KORRIDAN.CFG with Windows
# paths, the text files with CR LF line ends.
#   make_zip.sh OUT_DIR X86_64_BUILD [I686_BUILD]
# The zip is OUT_DIR/korridan-VERSION-windows.zip; inside, one folder
# korridan-VERSION with x86-64\ and (given I686_BUILD) i686\ for the
# programs. Checks what it made before it says so.
set -eu
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
out=$1
x64=$(cd "$2" && pwd)
i686=
[ $# -ge 3 ] && i686=$(cd "$3" && pwd)

fail() {
  echo "make_zip: $*" >&2
  exit 1
}
command -v zip >/dev/null 2>&1 || fail "zip is not installed (Debian: apt-get install zip)"
command -v groff >/dev/null 2>&1 || fail "groff is not installed (Debian: apt-get install groff-base)"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$x64/CMakeCache.txt")
[ -n "$version" ] || fail "$x64/CMakeCache.txt names no project version"

stage=$(mktemp -d "${TMPDIR:-/tmp}/korridan-zip.XXXXXX")
trap 'rm -rf "$stage"' EXIT INT TERM
top=$stage/korridan-$version
mkdir -p "$top"

crlf() { sed -e 's/\r$//' -e 's/$/\r/' "$1" >"$2"; }

# The programs stripped, as make install strips them on Linux.
programs() {
  mkdir -p "$top/$2"
  for exe in korridan.exe korridan-inspect.exe; do
    [ -f "$1/$exe" ] || fail "$1/$exe is missing; build it first (make windows)"
    cp "$1/$exe" "$top/$2/$exe"
    if command -v "$3-strip" >/dev/null 2>&1; then
      "$3-strip" "$top/$2/$exe" || fail "$3-strip $exe"
    fi
  done
}
programs "$x64" x86-64 x86_64-w64-mingw32
[ -n "$i686" ] && programs "$i686" i686 i686-w64-mingw32

here=$source_dir/packaging/windows
crlf "$here/README.txt" "$top/README.txt"
crlf "$source_dir/LICENSE" "$top/LICENSE.txt"
crlf "$here/KORRIDAN.CFG.example" "$top/KORRIDAN.CFG.example"
crlf "$source_dir/doc/korridan.tpl" "$top/korridan.tpl"
for page in korridan korridan-inspect; do
  [ -f "$x64/man/$page.1" ] || fail "$x64/man/$page.1 is missing"
  # Plain text: no overstrikes, no escape sequences, 80 columns.
  groff -man -Tascii -P-c -P-b -P-u -rLL=78n "$x64/man/$page.1" 2>/dev/null | col -bx >"$stage/$page.txt"
  [ -s "$stage/$page.txt" ] || fail "$page.1 gave no text"
  crlf "$stage/$page.txt" "$top/$page.txt"
  rm "$stage/$page.txt"
done

mkdir -p "$out"
zipfile=$(cd "$out" && pwd)/korridan-$version-windows.zip
rm -f "$zipfile"
(cd "$stage" && zip -q -X -r "$zipfile" "korridan-$version")

# What a sysop unzips: every member there, the programs Windows programs
# needing no DLL beyond Windows' own, the text with CR LF line ends only.
check=$stage/check
mkdir "$check"
(cd "$check" && unzip -q "$zipfile")
got=$check/korridan-$version
texts="README.txt LICENSE.txt KORRIDAN.CFG.example korridan.tpl korridan.txt korridan-inspect.txt"
exes="x86-64/korridan.exe x86-64/korridan-inspect.exe"
[ -n "$i686" ] && exes="$exes i686/korridan.exe i686/korridan-inspect.exe"
for f in $texts $exes; do
  [ -s "$got/$f" ] || fail "the zip lacks $f"
done
# Nothing else: what is in the zip is what README.txt lists.
extra=$(cd "$got" && find . -type f | sed 's|^\./||' | sort |
  grep -v -x -F "$(printf '%s\n' $texts $exes)" || true)
[ -z "$extra" ] || fail "the zip holds what README.txt does not list: $(echo $extra)"
# Written for a sysop on Windows, not for the developers.
for word in "KORRIDAN.CFG" "Exit codes" "The log" "A first run" "schtasks"; do
  grep -q -F "$word" "$got/README.txt" || fail "README.txt says nothing of $word"
done
if grep -n -E 'cmake|make test|apt-get|/srv/|\.cc\b' "$got/README.txt" >&2; then
  fail "README.txt holds build notes or Linux paths"
fi
# The example's paths are Windows paths.
if grep -n -v '^;' "$got/KORRIDAN.CFG.example" | grep '/' >&2; then
  fail "KORRIDAN.CFG.example has a path with \"/\""
fi
grep -q '^TIC C:\\' "$got/KORRIDAN.CFG.example" || fail "KORRIDAN.CFG.example has no TIC C:\\ line"
# The template is the shipped one, line for line.
[ "$(tr -d '\r' <"$got/korridan.tpl")" = "$(cat "$source_dir/doc/korridan.tpl")" ] ||
  fail "korridan.tpl is not doc/korridan.tpl"
for dir in x86-64 ${i686:+i686}; do
  for exe in "$got/$dir"/*.exe; do
    [ "$(head -c 2 "$exe")" = MZ ] || fail "$exe is no Windows program"
    if command -v x86_64-w64-mingw32-objdump >/dev/null 2>&1; then
      dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' |
        tr 'A-Z' 'a-z' | grep -v -E '^(kernel32|msvcrt|advapi32|user32|ws2_32|shell32|ucrtbase|api-ms-win-.*)\.dll$' || true)
      [ -z "$dlls" ] || fail "$exe needs $(echo $dlls) beside it"
    fi
  done
done
for f in $texts; do
  lf=$(tr -cd '\n' <"$got/$f" | wc -c)
  crlfs=$(grep -c "$(printf '\r')\$" "$got/$f" || true)
  [ "$lf" -eq "$crlfs" ] || fail "$f has line ends other than CR LF"
done
echo "$zipfile"
