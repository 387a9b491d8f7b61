#!/usr/bin/env bash
# bench/run.sh BUILD_DIR: the program's speed and memory at scale, as one
# table. Each case is generated in a scratch directory under /tmp (removed
# at the end); the baseline and the program take turns, RUNS times each,
# and a row shows the program's median wall time, the baseline's median
# (bench/baseline: reads every TIC file, sizes the file each names through
# one open, fstat and close, reads the index once with read, and lists
# each outbound directory once), their ratio beside its target and whether
# it is met ("MISS" when not), the program's OS calls (one extra run under
# `strace -c -f`, or through bench/counted_run, which counts the calls of
# the DOS call table, where strace is missing), its peak resident set and
# that over the index file's size. The save rows come from bench/save_bench, which counts the calls of
# the DOS call table; its large base is filled over files in memory, and
# bench/fill_check first shows on a small base that such a fill gives the
# same bytes as saves through the disk.
#
# Environment overrides (defaults in brackets):
#   BENCH_ROWS      the groups of rows to run, of: chain random outbound
#                   calls memory save [all]; the rows keep their places in
#                   the one table
#   BENCH_CALLS     how OS calls are counted: strace or table [strace where
#                   installed, else table]
#   BENCH_RUNS      runs per measurement, the median counts [7]
#   BENCH_N         TIC files of the first row [10000]
#   BENCH_M         TIC subdirectories of every case [20]
#   BENCH_K         index names of the first row [1000000]
#   BENCH_BIG_K     index names of the large-index rows [4000000]
#   BENCH_BIG_N     TIC files of the large-index rows [1000]
#   BENCH_OUT_D     outbound directories of the outbound rows [50]
#   BENCH_OUT_F     files per outbound directory [10000]
#   BENCH_MEM_N     TIC files and index names of the memory row [100000]
#   BENCH_CALL_N    TIC files of the calls-per-TIC row [1000]
#   BENCH_MESSAGES  messages of the large base [1000000]
#   BENCH_FILL_SECONDS  time allowed for filling the large base [120]
#   BENCH_CHECK_MESSAGES  messages of fill_check's base [2000]
#   BENCH_SAVE_RUNS saves into an empty and into the large base, taking
#                   turns; the best of each counts [9]
#   BENCH_TIMEOUT   seconds before one program run is given up [300]
set -euo pipefail

build=$(cd "${1:?usage: bench/run.sh BUILD_DIR}" && pwd)
runs=${BENCH_RUNS:-7}
m=${BENCH_M:-20}
n1=${BENCH_N:-10000}
k1=${BENCH_K:-1000000}
big_k=${BENCH_BIG_K:-4000000}
big_n=${BENCH_BIG_N:-1000}
out_d=${BENCH_OUT_D:-50}
out_f=${BENCH_OUT_F:-10000}
mem_n=${BENCH_MEM_N:-100000}
call_n=${BENCH_CALL_N:-1000}
messages=${BENCH_MESSAGES:-1000000}
check_messages=${BENCH_CHECK_MESSAGES:-2000}
fill_seconds=${BENCH_FILL_SECONDS:-120}
limit=${BENCH_TIMEOUT:-300}
save_runs=${BENCH_SAVE_RUNS:-9}
# OS calls one save may make, into an empty base and into the large one.
save_calls_target=35

all_groups="chain random outbound calls memory save"
groups=${BENCH_ROWS:-$all_groups}
for g in $groups; do
  case " $all_groups " in
    *" $g "*) ;;
    *) echo "BENCH_ROWS: no group \"$g\" (groups: $all_groups)" >&2; exit 2 ;;
  esac
done
wants() { case " $groups " in *" $1 "*) return 0 ;; esac; return 1; }

for tool in gen_tree peak_rss baseline save_bench fill_check counted_run; do
  [ -x "$build/bench/$tool" ] || { echo "missing $build/bench/$tool (build first)" >&2; exit 1; }
done
if [ ! -x "$build/korridan" ]; then
  echo "korridan: not built in $build; index alone:"
  "$build/bench/index_bench" "$k1" "$n1"
  exit 0
fi
calls_by=${BENCH_CALLS:-}
if [ -z "$calls_by" ]; then
  calls_by=table
  command -v strace >/dev/null 2>&1 && calls_by=strace
fi
case $calls_by in
  strace) command -v strace >/dev/null 2>&1 || { echo "BENCH_CALLS=strace: strace is not installed" >&2; exit 2; } ;;
  table) ;;
  *) echo "BENCH_CALLS: strace or table, not \"$calls_by\"" >&2; exit 2 ;;
esac

work=$(mktemp -d /tmp/kbench.XXXXXX)
trap 'cd /; rm -rf "$work"' EXIT
prog="$build/korridan"
base="$build/bench/baseline"

# One timed run of a command: sets run_t (seconds; "timeout" when it took
# longer than the limit) and run_kb; $1 is a label for a failure.
timed() {
  local label=$1 t kb status
  shift
  "$build/bench/peak_rss" "$work/m" timeout "$limit" "$@" >/dev/null 2>"$work/err" || true
  read -r t kb status <"$work/m"
  if [ "$status" = 124 ]; then
    run_t=timeout
    run_kb=$kb
    return 0
  fi
  if [ "$status" != 0 ]; then
    echo "$label: exit status $status" >&2
    cat "$work/err" >&2
    exit 1
  fi
  run_t=$t
  run_kb=$kb
}

median() { tr ' ' '\n' | { grep -v '^$' || true; } | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (v[NR] == "timeout") print "timeout"; else print v[int((NR + 1) / 2)] }'; }

# The program and, when $3 is not empty, the baseline (the words of $3 its
# arguments) taking turns, run by run: sets prog_t and base_t (medians) and
# peak_kb (the program's largest peak). $1 is a label, $2 a setup command
# run untimed before each run of the program.
measure() {
  local label=$1 setup=$2 base_args=$3 i prog_ts="" base_ts=""
  peak_kb=0
  for ((i = 1; i <= runs; i++)); do
    if [ -n "$base_args" ]; then
      # shellcheck disable=SC2086
      timed baseline "$base" $base_args
      base_ts="$base_ts $run_t"
    fi
    eval "$setup"
    timed "$label" "$prog"
    prog_ts="$prog_ts $run_t"
    [ "$run_kb" -gt "$peak_kb" ] && peak_kb=$run_kb
    [ "$run_t" = timeout ] && break
  done
  prog_t=$(echo "$prog_ts" | median)
  base_t=$(echo "$base_ts" | median)
}

# Sets calls to the OS calls of one run of the program in the current
# directory, after the setup command $1: under strace, or through
# counted_run's call table.
count_calls() {
  local setup=$1 status=0
  eval "$setup"
  if [ "$calls_by" = strace ]; then
    timeout "$limit" strace -c -f -o "$work/strace" "$prog" >/dev/null 2>"$work/err" || status=$?
  else
    timeout "$limit" "$build/bench/counted_run" "$work/count" >/dev/null 2>"$work/err" || status=$?
  fi
  if [ "$status" = 124 ]; then
    calls=timeout
    writes=0
    return 0
  fi
  if [ "$status" != 0 ]; then
    echo "counting the calls: exit status $status" >&2
    cat "$work/err" >&2
    exit 1
  fi
  if [ "$calls_by" = strace ]; then
    calls=$(awk '$NF == "total" { print $4 }' "$work/strace")
    writes=$(awk '$NF == "write" || $NF == "pwrite64" { w += $4 } END { print w + 0 }' "$work/strace")
  else
    calls=$(cat "$work/count")
    writes=0
  fi
}

# Generates a case into $work/case (gen_tree arguments after the
# directory) and keeps the index's first state for the runs.
generate() {
  local n=$1 k=$2
  shift 2
  rm -rf "$work/case"
  "$build/bench/gen_tree" "$n" "$m" "$k" "$work/case" "$@"
  mv "$work/case/Korridan.DAT" "$work/index.orig"
  index_bytes=$(stat -c %s "$work/index.orig")
  # The runs should not meet the write-back of what was just generated.
  sync
}

# The copy is made durable before the run, so that the run does not meet
# its write-back.
reset_index='cp "$work/index.orig" "$work/case/Korridan.DAT"; sync "$work/case/Korridan.DAT"; rm -f "$work/case/korridan.\$\$\$"'

fmt='%-56s %9s %9s %7s %-7s %-5s %10s %8s %7s\n'
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "timeout") print "-"; else if (b > 0) printf "%.2f", a / b; else print "-" }'; }
# "ok" when the figure $1 is within the target $2 ("<=1.5x", "<=6"), else
# "MISS".
verdict() {
  awk -v v="$1" -v t="$2" 'BEGIN { sub(/^<=/, "", t); sub(/x$/, "", t)
    if (v == "-" || v == "n/a" || v == "timeout") print "MISS"; else print (v + 0 <= t + 0) ? "ok" : "MISS" }'
}

# One row of the program against the baseline in $work/case. $1 label,
# $2 target, $3 the files the run must announce, the rest the baseline's
# outbound directories.
program_row() {
  local label=$1 target=$2 expected=$3
  shift 3
  cd "$work/case"
  # The baseline walks the TIC directory by the path KORRIDAN.CFG gives.
  measure korridan "$reset_index" "$work/case/tic $work/index.orig $*"
  prog_kb=$peak_kb
  if [ "$prog_t" != timeout ]; then
    local announced
    announced=$(grep -a -o -- '-- .wh[0-9]*' 'korridan.$$$' | grep -o '[0-9]*$' || true)
    if [ "$announced" != "$expected" ]; then
      echo "$label: announced ${announced:-nothing}, not $expected files" >&2
      exit 1
    fi
  fi
  count_calls "$reset_index"
  local per_index=-
  [ "$index_bytes" -gt 12 ] && per_index=$(awk -v k="$prog_kb" -v f="$index_bytes" 'BEGIN { printf "%.2f", k * 1024 / f }')
  local r
  r=$(ratio "$prog_t" "$base_t")
  printf "$fmt" "$label" "$prog_t" "$base_t" "$r" "$target" "$(verdict "$r" "$target")" \
    "$calls" "$(mb "$prog_kb")" "$per_index"
  cd "$work"
}

outbound_dirs() {
  local d
  for ((d = 1; d <= out_d; d++)); do printf '%s/case/out/O%02d\n' "$work" "$d"; done
}

# The largest peak of the rows over a $big_k-name index, and that index's
# size, for the memory row.
big_peak=0
big_bytes=0
big_row() {
  [ "$prog_kb" -gt "$big_peak" ] && big_peak=$prog_kb
  big_bytes=$index_bytes
}

calls_note="system calls under strace -c -f"
[ "$calls_by" = table ] && calls_note="calls of the DOS call table (bench/counted_run)"
printf 'bench: median of %d runs, the program and the baseline taking turns; times in\n' "$runs"
printf '       seconds, peak resident set in MB; OS calls: %s; rows: %s\n' "$calls_note" "$groups"
printf "$fmt" case korridan baseline ratio target met "OS calls" "peak MB" "RSS/idx"

first_growth=""
if wants chain; then
  generate "$n1" "$k1"
  program_row "$n1 TICs, $k1-name chain" "<=1.3x" "$n1" "$work/case/out"
  grown=$(( $(stat -c %s "$work/case/Korridan.DAT") - index_bytes ))
  first_growth="index grew by $grown bytes ($((grown / 49)) new nodes of 49) in the first row"
fi

if wants random; then
  generate "$big_n" "$big_k" balanced
  program_row "$big_n TICs, $big_k-name balanced tree, nodes shuffled" "<=1.5x" "$big_n" "$work/case/out"
  big_row
  rm -rf "$work/case/tic"
  mkdir -p "$work/case/tic"
  program_row "no TIC, the same index" "<=1.5x" 0 "$work/case/out"
  big_row
  generate "$big_n" "$big_k" random
  program_row "$big_n TICs, $big_k names inserted in random order" "<=1.5x" "$big_n" "$work/case/out"
  big_row
fi

if wants chain; then
  generate "$big_n" "$big_k"
  program_row "$big_n TICs, $big_k-name chain" "<=1.5x" "$big_n" "$work/case/out"
  big_row
fi

if wants outbound; then
  generate "$n1" 1000 outbound "$out_d" "$out_f"
  mapfile -t outs < <(outbound_dirs)
  program_row "$n1 TICs, $out_d outbound dirs x $out_f, spread" "<=2x" "$n1" "${outs[@]}"
  generate "$n1" 1000 outbound "$out_d" "$out_f" last
  program_row "$n1 TICs, $out_d outbound dirs x $out_f, all in last" "<=2x" "$n1" "${outs[@]}"
fi

if wants calls; then
  # Calls per TIC: a run with the TICs less a run without them (the same
  # directories, the TIC files removed), over the same small index and one
  # outbound directory. Under strace the writes of the output (console,
  # korridan.$$$, index) are counted apart: the baseline writes none.
  generate "$call_n" 1000
  cd "$work/case"
  count_calls "$reset_index"
  with_tics=$calls
  with_writes=$writes
  find tic -type f -delete
  count_calls "$reset_index"
  cd "$work"
  per_tic=n/a
  write_note=""
  if [ "$with_tics" != timeout ] && [ "$calls" != timeout ]; then
    # To one decimal, as the floor of 6 is stated; the note gives more.
    per_tic=$(awk -v a="$with_tics" -v aw="$with_writes" -v b="$calls" -v bw="$writes" -v n="$call_n" \
      'BEGIN { printf "%.1f", ((a - aw) - (b - bw)) / n }')
    write_note=$(awk -v a="$with_tics" -v aw="$with_writes" -v b="$calls" -v bw="$writes" -v n="$call_n" \
      'BEGIN { printf "  (%.3f per TIC; besides, %.3f writes of the output per TIC)", ((a - aw) - (b - bw)) / n, (aw - bw) / n }')
  fi
  printf "$fmt" "OS calls per TIC (one outbound dir, $call_n TICs)" - - - "<=6" \
    "$(verdict "$per_tic" "<=6")" "$per_tic" - -
  [ -n "$write_note" ] && echo "$write_note"
fi

if wants memory; then
  # Peak memory over that of a run on an empty tree and index.
  generate 0 0
  cd "$work/case"
  measure korridan "$reset_index" ""
  empty_kb=$peak_kb
  generate "$mem_n" "$mem_n" random
  listing_bytes=$(cd "$work/case" && find tic out -printf '%f\n' | wc -c)
  cd "$work/case"
  measure korridan "$reset_index" ""
  cd "$work"
  mem_ratio=$(awk -v p="$peak_kb" -v e="$empty_kb" -v f="$index_bytes" -v l="$listing_bytes" \
    'BEGIN { printf "%.2f", (p - e) * 1024 / (f + l) }')
  printf "$fmt" "peak memory, $mem_n TICs, $mem_n-name index" "$prog_t" - "$mem_ratio" "<=2x" \
    "$(verdict "$mem_ratio" "<=2x")" - "$(mb "$peak_kb")" -
  printf '  (ratio: peak %s MB less %s MB of an empty run, over the index of %d bytes\n' \
    "$(mb "$peak_kb")" "$(mb "$empty_kb")" "$index_bytes"
  printf '   and %d bytes of names listed below tic/ and out/)\n' "$listing_bytes"
  big_from="the largest peak of the $big_k-name rows"
  if [ "$big_bytes" = 0 ]; then
    # No row over the large index ran: its peak is measured here.
    generate "$big_n" "$big_k" random
    cd "$work/case"
    measure korridan "$reset_index" ""
    cd "$work"
    big_peak=$peak_kb
    big_bytes=$index_bytes
    big_from="the peak of $big_n TICs against the $big_k-name random index"
  fi
  big_ratio=$(awk -v k="$big_peak" -v f="$big_bytes" 'BEGIN { printf "%.2f", k * 1024 / f }')
  printf "$fmt" "peak memory, $big_k-name index, any shape" - - "$big_ratio" "<=1.1x" \
    "$(verdict "$big_ratio" "<=1.1x")" - "$(mb "$big_peak")" -
  printf '  (ratio: %s, over the index of %d bytes)\n' "$big_from" "$big_bytes"
fi

if wants save; then
  rm -rf "$work/case"
  "$build/bench/fill_check" "$work/fill" "$check_messages" >"$work/fill_check"
  rm -rf "$work/fill"
  sync
  "$build/bench/save_bench" "$work/case" "$messages" "$fill_seconds" "$save_runs" >"$work/save"
  # shellcheck disable=SC1091
  . "$work/save"
  printf "$fmt" "save one ${save_lines}-line message, empty base" "$empty_t" - - "<=$save_calls_target" \
    "$(verdict "$empty_calls" "<=$save_calls_target")" "$empty_calls" - -
  printf "$fmt" "  commits of that save" - - - "<=2" "$(verdict "$empty_commits" "<=2")" \
    "$empty_commits" - -
  printf "$fmt" "the ${same_n}th save within one minute" "$same_t" - - report - "$same_calls" - -
  save_ratio=$(ratio "$big_t" "$empty_t")
  printf "$fmt" "save into a ${big_count}-message base vs empty" "$big_t" "$empty_t" \
    "$save_ratio" "<=1.2x" "$(verdict "$save_ratio" "<=1.2x")" - - -
  printf "$fmt" "  OS calls of that save" - - - "<=$save_calls_target" \
    "$(verdict "$big_calls" "<=$save_calls_target")" "$big_calls" - -
  printf '  (saves timed inside one process, best of %d, calls of the DOS call table; the\n' \
    "$save_runs"
  printf '   host of two nodes, region locks included; a count over its target says MISS; the\n'
  printf '   %d-message base was filled by SaveMessage in a loop, one minute apart, over\n' \
    "$big_count"
  printf '   files in memory, in %s s with writing it out%s;\n' "$fill_t" \
    "$([ "$big_count" -lt "$messages" ] && echo ", stopped at the ${fill_seconds} s allowed; asked for $messages")"
  printf '   %s)\n' "$(cat "$work/fill_check")"
fi
[ -n "$first_growth" ] && echo "$first_growth"
exit 0
