#!/usr/bin/env bash
# Builds the libFuzzer targets of the input readers with clang (address and
# undefined-behaviour sanitizers) and runs each on its corpus for a while.
#
#   tools/fuzz.sh [seconds-per-target]
#
# Seconds per target: the argument, else TORVA_FUZZ_SECONDS, else 60; 0 runs
# each target once over its seed corpus only. The targets run side by side,
# at most TORVA_FUZZ_JOBS at once (default: one per processor, so that a slow
# machine does not time its inputs out). The mutations follow the
# seed TORVA_FUZZ_SEED (default 1, so a run is repeatable: the same inputs in
# the same order on every machine, only how far it gets depends on speed);
# TORVA_FUZZ_SEED=0 draws a new seed every run, for longer searches.
# TORVA_FUZZ_TARGETS="grid series" runs only those. Each target first runs
# the inputs of tests/fuzz/regressions/<target>-* that once broke a reader. The seed corpus of each
# target is tests/fuzz/corpus/<target>/ and its keywords are in
# tests/fuzz/dict/<target>.dict; the inputs the run adds go to
# build/fuzz/corpus/<target>/ and any crash, leak or timeout to
# build/fuzz/findings/<target>/. The exit status is 1 when a target found one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-${TORVA_FUZZ_SECONDS:-60}}
seed=${TORVA_FUZZ_SEED:-1}
build=$root/build/fuzz

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed (apt-get install clang libclang-rt-dev libomp-dev)" >&2
  exit 1
fi

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTORVA_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

targets=${TORVA_FUZZ_TARGETS:-$(cd tests/fuzz/corpus && ls)}
jobs=${TORVA_FUZZ_JOBS:-$(nproc)}

run_target() {
  local t=$1
  local corpus=$build/corpus/$t findings=$build/findings/$t
  local length=-max_total_time="$seconds"
  [ "$seconds" -eq 0 ] && length=-runs=0
  local dict=()
  [ -f "$root/tests/fuzz/dict/$t.dict" ] && dict=(-dict="$root/tests/fuzz/dict/$t.dict")
  mkdir -p "$corpus" "$findings"
  rm -f "$findings"/*
  # Inputs that once broke a reader must end in a message: run them first.
  local regress=("$root"/tests/fuzz/regressions/"$t"-*)
  if [ -e "${regress[0]}" ]; then
    OMP_NUM_THREADS=1 ASAN_OPTIONS=detect_leaks=1 "$build/fuzz_$t" -timeout=30 -rss_limit_mb=3072 -malloc_limit_mb=2048 \
      -close_fd_mask=1 "${regress[@]}" </dev/null >"$build/$t.log" 2>&1 || return 1
  fi
  # Readers print on standard output: closed (-close_fd_mask=1); reports go to standard error.
  OMP_NUM_THREADS=1 OMP_WAIT_POLICY=PASSIVE \
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzz_$t" "$length" -seed="$seed" -timeout=30 -rss_limit_mb=3072 -malloc_limit_mb=2048 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" \
    "$corpus" "$root/tests/fuzz/corpus/$t" </dev/null >"$build/$t.log" 2>&1
}

mkdir -p "$build"
declare -A pid_of
running=0
for t in $targets; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$t" &
  pid_of[$t]=$!
  running=$((running + 1))
done

failed=0
for t in $targets; do
  rc=0
  wait "${pid_of[$t]}" || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$t.log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/$t.log" | tail -1)
  if [ "$rc" -eq 0 ]; then
    printf 'fuzz %-10s ok      %10s runs  %6s exec/s\n' "$t" "${execs:-?}" "${rate:-?}"
  else
    failed=$((failed + 1))
    printf 'fuzz %-10s FAILED  %10s runs  (log %s)\n' "$t" "${execs:-?}" "$build/$t.log"
    grep -E '^(==[0-9]+== ?ERROR|SUMMARY|artifact_prefix|Test unit written)' "$build/$t.log" | head -5 || true
    # The input itself, so that a finding on another machine can be run here.
    for f in "$build/findings/$t"/*; do
      [ -f "$f" ] || continue
      printf 'input %s (base64): ' "$(basename "$f")"
      head -c 3000 "$f" | base64 -w0
      echo
    done
  fi
done
count=$(echo "$targets" | wc -w)
echo "fuzz: $((count - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
