#!/bin/sh
# The end-to-end tests of a Linux build run against the programs of a
# Windows build under Wine:
#   run_e2e.sh BUILD_DIR WINDOWS_BUILD_DIR
# The drivers run natively; the programs under test are korridan.exe and
# korridan-inspect.exe, started by wine (tests/support/program_under_test.h).
# The cases that cannot hold under Wine are left out by wine_excluded.txt,
# each with its reason. WINEPREFIX defaults to a prefix below the Windows
# build (with_wine.sh).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)

for exe in korridan.exe korridan-inspect.exe; do
  [ -f "$windows/$exe" ] || { echo "run_e2e: $windows/$exe is missing" >&2; exit 1; }
done
# Under with_wine.sh, which readies Wine; this script calls it itself when
# it is started alone.
if [ -z "${KORRIDAN_WINE_READY:-}" ]; then
  KORRIDAN_WINE_READY=1 exec "$here/with_wine.sh" "$windows" "$here/run_e2e.sh" "$@"
fi

export KORRIDAN_E2E_PROGRAM="$windows/korridan.exe"
export KORRIDAN_E2E_INSPECT="$windows/korridan-inspect.exe"
export KORRIDAN_E2E_LAUNCHER="${KORRIDAN_E2E_LAUNCHER:-wine}"

# The excluded patterns, joined for --gtest_filter.
excluded=$(sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$here/wine_excluded.txt" |
  paste -sd: -)

# A driver that fails runs once more: under load Wine now and then starts
# no process at all. A real fault fails both times.
rc=0
for driver in e2e_case_tests e2e_tests; do
  echo "== $driver against $windows under $KORRIDAN_E2E_LAUNCHER"
  if ! "$build/tests/$driver" --gtest_filter="*-$excluded" --gtest_brief=1; then
    echo "== $driver failed; once more" >&2
    "$build/tests/$driver" --gtest_filter="*-$excluded" --gtest_brief=1 || rc=1
  fi
done
exit $rc
