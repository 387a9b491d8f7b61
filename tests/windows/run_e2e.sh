#!/bin/sh
# The end-to-end tests of a Linux build run against the programs of a
# Windows build under Wine:
#   run_e2e.sh BUILD_DIR WINDOWS_BUILD_DIR
# The drivers run natively; the programs under test are korridan.exe and
# korridan-inspect.exe, started by wine (tests/support/run_program.h). The
# cases that cannot hold under Wine are left out by wine_excluded.txt, each
# with its reason. WINEPREFIX defaults to a prefix below the Windows build.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)

command -v wine >/dev/null 2>&1 || { echo "run_e2e: wine is not installed" >&2; exit 1; }
for exe in korridan.exe korridan-inspect.exe; do
  [ -f "$windows/$exe" ] || { echo "run_e2e: $windows/$exe is missing" >&2; exit 1; }
done

export WINEPREFIX="${WINEPREFIX:-$windows/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# A fresh prefix is made once here, so that Wine's lines about making it do
# not land on the first test's standard error.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi

export KORRIDAN_E2E_PROGRAM="$windows/korridan.exe"
export KORRIDAN_E2E_INSPECT="$windows/korridan-inspect.exe"
export KORRIDAN_E2E_LAUNCHER="${KORRIDAN_E2E_LAUNCHER:-wine}"

# The excluded patterns, joined for --gtest_filter.
excluded=$(sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$here/wine_excluded.txt" |
  paste -sd: -)

rc=0
for driver in e2e_case_tests e2e_tests; do
  echo "== $driver against $windows under $KORRIDAN_E2E_LAUNCHER"
  "$build/tests/$driver" --gtest_filter="*-$excluded" --gtest_brief=1 || rc=1
done
exit $rc
