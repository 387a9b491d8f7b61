#!/usr/bin/env bash
# bench/wine_console.sh BUILD_DIR WINDOWS_BUILD_DIR: the Windows build
# under Wine on the common case, its standard output into a file, into a
# character device (/dev/null, which Windows sees as NUL does) and into a
# console (a pseudo-terminal, through script(1), where it is installed):
# korridan's run, then korridan-inspect's listing of the index. The case
# comes from the Linux build's bench/gen_tree; the index is put back before
# every run, and the three kinds of run take turns, so that each meets the
# same disk. A row shows the best of the runs and its ratio to the run
# into a file beside the target.
#
# Environment overrides (defaults in brackets):
#   BENCH_RUNS  runs of each kind [5]
#   BENCH_N     TIC files [10000]
#   BENCH_M     TIC subdirectories [20]
#   BENCH_K     index names [1000000]
#   BENCH_INSPECT_K  index names of korridan-inspect's listing [100000]
set -euo pipefail

build=$(cd "${1:?usage: bench/wine_console.sh BUILD_DIR WINDOWS_BUILD_DIR}" && pwd)
windows=$(cd "${2:?usage: bench/wine_console.sh BUILD_DIR WINDOWS_BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${KORRIDAN_WINE_READY:-}" ]; then
  KORRIDAN_WINE_READY=1 exec "$here/../tests/windows/with_wine.sh" "$windows" "$here/wine_console.sh" "$@"
fi
runs=${BENCH_RUNS:-5}
n=${BENCH_N:-10000}
m=${BENCH_M:-20}
k=${BENCH_K:-1000000}
exe="$windows/korridan.exe"
[ -x "$build/bench/gen_tree" ] || { echo "missing $build/bench/gen_tree (build first)" >&2; exit 1; }
[ -f "$exe" ] || { echo "missing $exe (make windows-x86_64)" >&2; exit 1; }

work=$(mktemp -d /tmp/kwine.XXXXXX)
trap 'cd /; rm -rf "$work"' EXIT
"$build/bench/gen_tree" "$n" "$m" "$k" "$work/case" >/dev/null
"$build/bench/gen_tree" 1 1 "${BENCH_INSPECT_K:-100000}" "$work/listed" >/dev/null
sync

kinds="file device"
command -v script >/dev/null 2>&1 && kinds="$kinds console"

# One run of a Windows program ($2, arguments after it) in the case
# $work/$where, from its first index, its standard output going where $1
# says; prints the seconds it took.
run_once() {
  local kind=$1
  shift
  cp "$work/index.orig" "$work/$where/Korridan.DAT"
  rm -f "$work/$where/korridan.\$\$\$" "$work/out.txt"
  local start end status=0
  start=$(date +%s.%N)
  case $kind in
    file) (cd "$work/$where" && wine "$@" >"$work/out.txt" 2>"$work/err") || status=$? ;;
    device) (cd "$work/$where" && wine "$@" >/dev/null 2>"$work/err") || status=$? ;;
    console)
      (cd "$work/$where" && script -qec "wine $* 2>'$work/err'" /dev/null >/dev/null </dev/null) ||
        status=$?
      ;;
  esac
  end=$(date +%s.%N)
  if [ "$status" != 0 ]; then
    echo "$*, standard output to a $kind: exit status $status" >&2
    cat "$work/err" >&2
    exit 1
  fi
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

fmt='%-64s %9s %7s %s\n'
printf "Windows build under Wine: %d TICs, %d-name chain, best of %d\n" "$n" "$k" "$runs"
printf "$fmt" "standard output to" "seconds" "ratio" "target"

# The rows of one program: into a file, and the others beside it. $1 is
# the case, $2 the row's title, $3 the target ratio ("-": none), the
# command after.
rows() {
  where=$1
  local title=$2 target=$3
  shift 3
  mv "$work/$where/Korridan.DAT" "$work/index.orig"
  declare -A best
  local lines=0 i kind t r verdict label
  for ((i = 1; i <= runs; i++)); do
    for kind in $kinds; do
      t=$(run_once "$kind" "$@")
      if [ "$kind" = file ]; then lines=$(wc -l <"$work/out.txt"); fi
      best[$kind]=$(awk -v a="$t" -v b="${best[$kind]:-}" 'BEGIN { print (b == "" || a < b) ? a : b }')
    done
  done
  printf "$fmt" "$title ($lines lines) into a file" "${best[file]}" "1.00" ""
  for kind in device console; do
    [ -n "${best[$kind]:-}" ] || continue
    label="  into a character device (NUL)"
    if [ "$kind" = console ]; then label="  into a console (a pseudo-terminal)"; fi
    r=$(awk -v a="${best[$kind]}" -v b="${best[file]}" 'BEGIN { printf "%.2f", a / b }')
    verdict=-
    if [ "$target" != - ]; then
      verdict=$(awk -v r="$r" -v t="$target" 'BEGIN { print (r <= t) ? "<= " t "x ok" : "<= " t "x MISSED" }')
    fi
    printf "$fmt" "$label" "${best[$kind]}" "$r" "$verdict"
  done
}

rows case "korridan, the common case" 1.3 "$exe"
# The tools print through the C library, which writes a line a call into a
# device; shown for what it is, with no target.
rows listed "korridan-inspect index" - "$windows/korridan-inspect.exe" index
