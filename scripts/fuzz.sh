#!/usr/bin/env bash
# Fuzzes every reader of outside input: installs clang if missing, builds the libFuzzer harnesses of
# tests/fuzz with AddressSanitizer and UndefinedBehaviorSanitizer (the "fuzz" preset, build-fuzz/), and runs
# each for the given seconds (default 600). Prints executions, executions per second and coverage per
# harness. Inputs that crash, hang (over 1 s) or leak are kept in build-fuzz/crashes/<harness>/; add each,
# once fixed, to tests/fuzz/corpus/<harness>/ so the ctest replay keeps trying it.
#   [FUZZ_PARALLEL=1] scripts/fuzz.sh [seconds] [harness...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$root"

seconds=${1:-600}
shift || true
all=(stream_line transcript workflow_snapshot markdown issues secrets messenger policy schedules)
[ $# -gt 0 ] && harnesses=("$@") || harnesses=("${all[@]}")

if ! command -v clang++-19 >/dev/null || ! ls /usr/lib/llvm-19/lib/clang/19/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  apt-get install -y clang-19 libclang-rt-19-dev
fi

cmake --preset fuzz >/dev/null
cmake --build build-fuzz -j"${FUZZ_JOBS:-3}" --target "${harnesses[@]/#/fuzz_}"

# Seeds beyond the checked-in corpus: every recorded CLI line on its own, and the issue fixtures.
seeds=build-fuzz/seeds
rm -rf "$seeds"
mkdir -p "$seeds/stream_line" "$seeds/transcript" "$seeds/issues"
i=0
for f in tests/data/claude-cli-2.1.346/*.jsonl; do
  cp "$f" "$seeds/transcript/"
  while IFS= read -r line; do
    i=$((i + 1))
    printf '%s' "$line" >"$seeds/stream_line/line-$i"
  done <"$f"
done
cp tests/data/issues/*.md "$seeds/issues/"

# Harnesses that take a path write each input to a scratch file: keep those in memory, where a busy disk
# cannot stall an input past the time limit.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm

run_one() {
  local h=$1 work=build-fuzz/corpus/$1 crashes=build-fuzz/crashes/$1 log=build-fuzz/fuzz-$1.log status
  mkdir -p "$work" "$crashes" "$seeds/$h"
  set +e
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$root/tests/fuzz/lsan.supp QT_QPA_PLATFORM=offscreen \
    "build-fuzz/tests/fuzz/fuzz_$h" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$crashes/" "$work" "tests/fuzz/corpus/$h" "$seeds/$h" >"$log" 2>&1
  status=$?
  set -e
  local runs rate first last result=ok
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo 0)
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo 0)
  first=$(grep -m1 -o 'INITED cov: [0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  last=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || echo 0)
  [ "$status" -ne 0 ] && result="FAILED (see $log, inputs in $crashes)"
  printf '%-18s %12s %10s %8s %8s %s\n' "$h" "${runs:-0}" "${rate:-0}" "${last:-0}" "$((${last:-0} - ${first:-0}))" \
    "$result" >"build-fuzz/fuzz-$h.row"
}

# FUZZ_PARALLEL=1 runs every harness at once (one core each) instead of one after another.
for h in "${harnesses[@]}"; do
  if [ "${FUZZ_PARALLEL:-0}" = 1 ]; then run_one "$h" & else run_one "$h"; fi
done
wait

printf '\n%-18s %12s %10s %8s %8s %s\n' harness executions exec/s cov new result
failed=0
for h in "${harnesses[@]}"; do
  cat "build-fuzz/fuzz-$h.row"
  grep -q FAILED "build-fuzz/fuzz-$h.row" && failed=1
done
exit "$failed"
