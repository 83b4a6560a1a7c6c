#!/usr/bin/env bash
# Runs the test command's ctest as a busy shared CI runner would: pinned to a few cores that busy loops
# share, several times over, and says which tests failed in which run and how long each run took. A test
# that waits for what comes later, and bounds the work rather than the wall clock, passes here as it does
# on a quiet machine.
#
#   scripts/loaded-tests.sh [--cores N] [--cpus LIST] [--busy-per-core B] [--runs R] [--build DIR]
#                           [ctest args...]
#
# --cores N            cores to run on (default 2), the first N the shell may use unless --cpus names them
# --cpus LIST          the cores themselves, as taskset reads them (e.g. 4,5 or 4-5); their number is N
# --busy-per-core B    busy loops per core sharing those cores (default 2: twice as many loops as cores)
# --runs R             runs (default 3); every run goes on, and the exit status says whether one failed
# --build DIR          the built test tree (default build-test, as scripts/test.sh makes it)
# ctest args           passed on, after "-j N --output-on-failure" (e.g. -R vorn_ui_tests)
#
# Each run's output is kept in DIR/loaded-runs/run-K.log.
set -euo pipefail
source "$(dirname "$0")/common.sh"

cores=2
cpus=
busy_per_core=2
runs=3
build=${VORN_TEST_BUILD_DIR:-$root/build-test}
ctest_args=()
while (($#)); do
  case $1 in
    --cores) cores=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --busy-per-core) busy_per_core=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    -h | --help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) ctest_args+=("$1"); shift ;;
  esac
done

command -v taskset >/dev/null || { echo "taskset is missing (util-linux)" >&2; exit 2; }
[[ -f $build/CTestTestfile.cmake ]] || { echo "$build holds no built tests: run scripts/test.sh first" >&2; exit 2; }

# The cores of a list as taskset writes it (0-3,6), one a line.
expand_cpus() {
  local list=$1
  local part
  for part in ${list//,/ }; do
    if [[ $part == *-* ]]; then
      seq "${part%-*}" "${part#*-}"
    else
      echo "$part"
    fi
  done
}
if [[ -z $cpus ]]; then
  mapfile -t mine < <(expand_cpus "$(taskset -cp $$ | sed 's/.*: *//')")
  ((${#mine[@]} >= cores)) || { echo "only ${#mine[@]} cores to be had" >&2; exit 2; }
  cpus=$(IFS=,; echo "${mine[*]:0:cores}")
else
  mapfile -t named < <(expand_cpus "$cpus")
  cores=${#named[@]}
fi
busy=$((busy_per_core * cores))

busy_pids=()
stop_busy() {
  local pid
  for pid in "${busy_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${busy_pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  busy_pids=()
}
trap stop_busy EXIT
trap 'exit 130' INT TERM
for ((i = 0; i < busy; ++i)); do
  taskset -c "$cpus" bash -c 'while :; do :; done' &
  busy_pids+=($!)
done

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
logs=$build/loaded-runs
mkdir -p "$logs"
echo "ctest on cores $cpus (-j $cores) beside $busy busy loop(s) ($busy_per_core a core), $runs run(s); logs in $logs"

summary=()
red=0
for ((run = 1; run <= runs; ++run)); do
  log=$logs/run-$run.log
  rm -f "$build/Testing/Temporary/LastTestsFailed.log"
  start=$SECONDS
  status=0
  (cd "$build" && taskset -c "$cpus" ctest -j "$cores" --output-on-failure "${ctest_args[@]}") >"$log" 2>&1 ||
    status=$?
  took=$((SECONDS - start))
  line="run $run: $(grep -Eo '[0-9]+% tests passed.*' "$log" | tail -1 || true) ($((took / 60)) min $((took % 60)) s)"
  if ((status != 0)); then
    red=1
    failed=$(sed -n 's/^[0-9]*://p' "$build/Testing/Temporary/LastTestsFailed.log" 2>/dev/null | paste -sd ' ')
    cases=$(grep -Eo '^\[  FAILED  \] [A-Za-z0-9_/]+\.[A-Za-z0-9_/]+' "$log" | sed 's/^\[  FAILED  \] //' |
      sort -u | paste -sd ' ' || true)
    line+=" — failed: ${failed:-(ctest status $status)}${cases:+; cases: $cases}"
  fi
  echo "$line"
  summary+=("$line")
done

echo
echo "summary (cores $cpus, $busy busy loop(s), $busy_per_core a core):"
printf '  %s\n' "${summary[@]}"
exit $red
