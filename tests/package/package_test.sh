#!/bin/sh
# Builds the packages of an already built tree into a scratch directory,
# unpacks the .deb into a scratch root, runs the programs from there, and
# installs and removes it with dpkg against a database of its own.
#   package_test.sh BUILD_DIR
# Exit 77 (skipped) when the Debian tools are missing.
set -eu
build=$(cd "$1" && pwd)
version=1.03

for tool in cpack dpkg-deb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is missing (Debian: apt-get install dpkg-dev cmake)"
    exit 77
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/korridan-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -G "TGZ;DEB" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
set -- "$scratch"/out/korridan_*.deb
[ -f "$1" ] || fail "no .deb in $(ls "$scratch/out")"
deb=$1
set -- "$scratch"/out/korridan-*.tar.gz
[ -f "$1" ] || fail "no .tar.gz in $(ls "$scratch/out")"
tgz=$1

[ "$(dpkg-deb -f "$deb" Package)" = korridan ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "version $(dpkg-deb -f "$deb" Version)"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"
[ -n "$(dpkg-deb -f "$deb" Depends)" ] || fail "no depends"
# Nothing outside /usr, nothing of the build tree.
outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -v '^\./$' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/korridan usr/bin/korridan-inspect \
         usr/share/man/man1/korridan.1.gz usr/share/man/man1/korridan-inspect.1.gz \
         usr/share/doc/korridan/README.md usr/share/doc/korridan/LICENSE \
         usr/share/doc/korridan/KORRIDAN.CFG.example usr/share/doc/korridan/korridan.tpl \
         usr/share/doc/korridan/logrotate.example \
         usr/share/doc/korridan/copyright \
         usr/share/doc/korridan/changelog.Debian.gz; do
  [ -f "$root/$f" ] || fail "$f is not in the package"
done
[ "$("$root/usr/bin/korridan" --version)" = "korridan $version" ] || fail "korridan --version"
[ "$("$root/usr/bin/korridan-inspect" --version)" = "korridan-inspect $version" ] ||
  fail "korridan-inspect --version"
for page in korridan korridan-inspect; do
  text=$(gzip -dc "$root/usr/share/man/man1/$page.1.gz")
  printf '%s\n' "$text" | grep -q "^\.TH .* \"korridan $version\" " ||
    fail "$page.1 does not carry the version"
  ! printf '%s\n' "$text" | grep -q '@[A-Z_]*@' || fail "$page.1 has an unfilled variable"
done
head -n 1 "$root/usr/share/doc/korridan/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
gzip -dc "$root/usr/share/doc/korridan/changelog.Debian.gz" | head -n 1 |
  grep -q "^korridan ($version-1) " || fail "changelog.Debian.gz does not start with this version"
# The example configuration is read as the program reads it: every line a
# comment or a keyword it knows.
stray=$(grep -v '^;' "$root/usr/share/doc/korridan/KORRIDAN.CFG.example" |
        grep -Eiv '^(TIC|OUTBOUND|FROM|EXTRA|SUB|NET|DRIVE|LOG|LOGLEVEL|CHARSET|AREAS|TEMPLATE) ' || true)
[ -z "$stray" ] || fail "example configuration lines not understood: $stray"
if command -v readelf >/dev/null 2>&1; then
  for p in korridan korridan-inspect; do
    ! readelf -S "$root/usr/bin/$p" | grep -q '\.debug_info' || fail "$p is not stripped"
  done
fi

tar -tzf "$tgz" | grep -q '/bin/korridan$' || fail "the .tar.gz has no bin/korridan"
tar -tzf "$tgz" | grep -q '/share/doc/korridan/KORRIDAN.CFG.example$' ||
  fail "the .tar.gz has no example configuration"
tar -tzf "$tgz" | grep -q '/share/doc/korridan/logrotate.example$' ||
  fail "the .tar.gz has no example logrotate file"

# dpkg -i and dpkg -r against a scratch database: everything installed is
# removed again.
if command -v dpkg >/dev/null 2>&1; then
  db=$scratch/dpkg
  mkdir -p "$db/var/lib/dpkg/info" "$db/var/lib/dpkg/updates"
  : >"$db/var/lib/dpkg/status"
  dpkg --force-not-root --force-depends --force-script-chrootless --root="$db" -i "$deb" \
    >"$scratch/dpkg.log" 2>&1 || { cat "$scratch/dpkg.log"; fail "dpkg -i"; }
  [ "$("$db/usr/bin/korridan" --version)" = "korridan $version" ] || fail "installed korridan --version"
  dpkg --force-not-root --force-script-chrootless --root="$db" -r korridan >>"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log"; fail "dpkg -r"; }
  left=$(cd "$db" && find . -path ./var -prune -o ! -type d -print)
  [ -z "$left" ] || fail "dpkg -r left: $left"
  [ ! -e "$db/usr" ] || [ -z "$(find "$db/usr" -mindepth 1 -print)" ] || fail "dpkg -r left directories under usr"
fi
echo "ok: $(basename "$deb") and $(basename "$tgz")"
