#!/bin/sh
# with_wine.sh WINDOWS_BUILD_DIR COMMAND [ARG...]
# Runs COMMAND with Wine made ready for many short runs: the prefix
# (WINEPREFIX, by default WINDOWS_BUILD_DIR/wine-prefix) is made once and
# quietly, so that Wine's lines about making it reach no test's standard
# error, and one wine server stays up for all the runs (a server per run
# costs seconds) and is stopped at the end. Exit 77 when Wine is missing.
set -u
windows=$(cd "$1" && pwd) || exit 1
shift
if ! command -v wine >/dev/null 2>&1 || ! command -v wineserver >/dev/null 2>&1; then
  echo "with_wine: Wine is not installed (Debian: apt-get install wine wine64)" >&2
  exit 77
fi
export WINEPREFIX="${WINEPREFIX:-$windows/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
wineserver -p
# Wine's own services start with the first program and stay with the
# server; started here, with no test's pipes to inherit and hold open.
wine cmd /c exit </dev/null >/dev/null 2>&1
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null' EXIT
trap 'exit 130' INT TERM
"$@"
