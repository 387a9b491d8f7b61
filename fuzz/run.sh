#!/bin/sh
# fuzz/run.sh FUZZ_BUILD SECONDS [TARGET...]: runs each fuzz target of a
# libFuzzer build (make fuzz-build) for SECONDS on its seed corpus and
# prints the executions. The inputs a run finds are kept in
# FUZZ_BUILD/fuzz-corpus/TARGET for the next run; a crash leaves its input
# in FUZZ_BUILD/fuzz-artifacts/ and its log in FUZZ_BUILD/fuzz-logs/. Fails
# when any target failed.
set -u
build=$(cd "${1:?usage: fuzz/run.sh FUZZ_BUILD SECONDS [TARGET...]}" && pwd)
seconds=${2:?usage: fuzz/run.sh FUZZ_BUILD SECONDS [TARGET...]}
shift 2
seeds=$(cd "$(dirname "$0")" && pwd)/corpus
targets=${*:-config tic line_encoding index host_records msgbase_reader msgbase_save pending}

# The longest input worth trying per target: past the reader's 4096-byte
# block for text, a whole CONFIG.SL2 for the host records, a message base
# of a few messages for the reader.
max_len() {
  case $1 in
    config) echo 9000 ;;
    tic) echo 2048 ;;
    line_encoding) echo 256 ;;
    index) echo 4096 ;;
    pending) echo 8192 ;;
    host_records) echo 8192 ;;
    msgbase_reader | msgbase_save) echo 40000 ;;
    *) echo 4096 ;;
  esac
}

mkdir -p "$build/fuzz-corpus" "$build/fuzz-artifacts" "$build/fuzz-logs"
failed=""
for t in $targets; do
  bin=$build/fuzz/fuzz_$t
  [ -x "$bin" ] || { echo "fuzz_$t: missing $bin (make fuzz-build)"; failed="$failed $t"; continue; }
  work=$build/fuzz-corpus/$t
  log=$build/fuzz-logs/$t.log
  mkdir -p "$work"
  # From the build directory, so that nothing the fuzzer writes lands
  # elsewhere; the target's own files stay in its private scratch directory.
  (cd "$build" && "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$(max_len "$t")" -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$t-" \
    "$work" "$seeds/$t") >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 executions in \2 s/p' "$log" | tail -n 1)
  if [ $rc -eq 0 ]; then
    echo "fuzz_$t: ${runs:-no executions reported}, corpus $(ls "$work" | wc -l) inputs"
  else
    echo "fuzz_$t: FAILED (exit $rc), log $log:"
    tail -n 40 "$log"
    failed="$failed $t"
  fi
done
if [ -n "$failed" ]; then
  echo "fuzz targets failed:$failed"
  exit 1
fi
