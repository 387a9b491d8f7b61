#!/usr/bin/env bash
# bench/run.sh BUILD_DIR: one announcement run over N new TIC files against
# an index of K older names inserted in ascending order (a chain K deep),
# compared with a baseline that only reads every TIC file and the index
# once. Prints the best wall time of each over RUNS runs, their ratio, the
# program's peak resident set and its ratio to the index file's size.
# BENCH_N, BENCH_M (subdirectories), BENCH_K and BENCH_RUNS override the
# defaults 10000, 20, 1000000 and 3.
set -euo pipefail

build=$(cd "${1:?usage: bench/run.sh BUILD_DIR}" && pwd)
n=${BENCH_N:-10000}
m=${BENCH_M:-20}
k=${BENCH_K:-1000000}
runs=${BENCH_RUNS:-3}

for tool in gen_tree peak_rss; do
  [ -x "$build/bench/$tool" ] || { echo "missing $build/bench/$tool (build first)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/kbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
run="$work/run"
"$build/bench/gen_tree" "$n" "$m" "$k" "$run"
cp "$run/Korridan.DAT" "$work/Korridan.DAT.orig"
index_bytes=$(stat -c %s "$work/Korridan.DAT.orig")
cd "$run"

# Sets best_t (seconds) and peak_kb of one command over the runs; $1 is a
# label, $2 a setup command run untimed before each run.
measure() {
  local label=$1 setup=$2
  shift 2
  local best="" peak=0 t kb status i
  for ((i = 1; i <= runs; i++)); do
    eval "$setup"
    "$build/bench/peak_rss" "$work/m" "$@" >/dev/null 2>"$work/err" || true
    read -r t kb status <"$work/m"
    if [ "$status" != 0 ]; then
      echo "$label: exit status $status" >&2
      cat "$work/err" >&2
      exit 1
    fi
    best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  best_t=$best
  peak_kb=$peak
}

printf 'bench: N=%d TIC files in %d directories, index of K=%d keys (%d bytes), best of %d\n' \
  "$n" "$m" "$k" "$index_bytes" "$runs"

measure baseline : sh -c \
  'find tic -name "*.TIC" -print0 | xargs -0 cat >/dev/null; cat Korridan.DAT >/dev/null'
base_t=$best_t
base_kb=$peak_kb
printf '  baseline (read TIC files + index)  %8.3f s  peak %7.1f MB\n' \
  "$base_t" "$(awk -v k="$base_kb" 'BEGIN { print k / 1024 }')"

if [ ! -x "$build/korridan" ]; then
  echo "  korridan: not built in $build; index alone:"
  "$build/bench/index_bench" "$k" "$n"
  exit 0
fi

measure korridan 'cp "$work/Korridan.DAT.orig" Korridan.DAT; rm -f "korridan.\$\$\$"' \
  "$build/korridan"
prog_t=$best_t
prog_kb=$peak_kb
grown=$(( $(stat -c %s Korridan.DAT) - index_bytes ))
printf '  korridan                           %8.3f s  peak %7.1f MB\n' \
  "$prog_t" "$(awk -v k="$prog_kb" 'BEGIN { print k / 1024 }')"
awk -v p="$prog_t" -v b="$base_t" -v kb="$prog_kb" -v f="$index_bytes" 'BEGIN {
  printf "  time ratio korridan/baseline       %8.2f   (limit 3)\n", (b > 0 ? p / b : 0)
  if (f > 12) printf "  peak memory / index file size      %8.2f   (limit 4)\n", kb * 1024 / f
}'
printf '  index grew by %d bytes (%d new nodes of 49)\n' "$grown" $((grown / 49))
