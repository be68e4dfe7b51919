#!/usr/bin/env bash
# Runs test programs again and again beside busy processes, to show whether they pass every time
# on a loaded machine. Uses the build of scripts/test.sh (run that first); builds nothing.
#
#   bash scripts/repeat-test.sh [-n RUNS] [-b BUSY] TEST...
#   bash scripts/repeat-test.sh -a [-n RUNS] [-b BUSY] [TEST...]
#
# TEST is a CTest name (usb, app_devices, ...; `ctest --test-dir build/test -N` lists them).
# Each is run RUNS times in a row (default 10) while BUSY processes (default one per core) spin
# beside it; a line per run, then "NAME: P passed, F failed" per program. A failed run's output is
# kept in build/test/Testing/repeat/NAME-RUN.log.
# With -a the programs (every one when none is named) run side by side, as the suite runs them,
# in RUNS rounds; a line per round, then the counts per program.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=10
busy=$(nproc)
together=0
while getopts "an:b:h" option; do
  case "$option" in
    a) together=1 ;;
    n) runs=$OPTARG ;;
    b) busy=$OPTARG ;;
    *) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -eq 0 ] && [ "$together" -eq 0 ]; then
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi

BUILD=build/test
if [ ! -f "$BUILD/CTestTestfile.cmake" ]; then
  echo "No test build in $BUILD: run bash scripts/test.sh first" >&2
  exit 2
fi
source scripts/test-env.sh
logs="$PWD/$BUILD/Testing/repeat"
mkdir -p "$logs"

spinners=()
stop_spinners() {
  if [ ${#spinners[@]} -gt 0 ]; then kill "${spinners[@]}" 2>/dev/null || true; fi
}
trap stop_spinners EXIT
for _ in $(seq "$busy"); do
  (while :; do :; done) &
  spinners+=($!)
done

if [ "$together" -eq 1 ]; then
  selection=()
  if [ $# -gt 0 ]; then selection=(-R "^($(IFS='|'; echo "$*"))\$"); fi
  declare -A passes=() failures=()
  failed_any=0
  for run in $(seq "$runs"); do
    log="$logs/round-$run.log"
    start=$(date +%s)
    ctest --test-dir "$BUILD" --output-on-failure --timeout 1800 -j "$(nproc)" "${selection[@]}" >"$log" 2>&1 || true
    # "12/48 Test #7: usb ......   Passed   75.28 sec" or "***Failed", "***Timeout", "***Exception"
    round_failed=()
    while read -r name result; do
      if [ "$result" = Passed ]; then
        passes[$name]=$(( ${passes[$name]:-0} + 1 ))
      else
        failures[$name]=$(( ${failures[$name]:-0} + 1 ))
        round_failed+=("$name")
      fi
    done < <(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.+ *(\*+)?([A-Za-z]+).*/\1 \3/p' "$log")
    took=$(( $(date +%s) - start ))
    if [ ${#round_failed[@]} -eq 0 ] && grep -q '100% tests passed' "$log"; then
      echo "round $run: passed ($took s, load $(cut -d' ' -f1 /proc/loadavg))"
      rm -f "$log"
    else
      failed_any=1
      echo "round $run: FAILED ${round_failed[*]} ($took s, load $(cut -d' ' -f1 /proc/loadavg)); output in $log"
    fi
  done
  for name in $(printf '%s\n' "${!passes[@]}" "${!failures[@]}" | sort -u); do
    echo "$name: ${passes[$name]:-0} passed, ${failures[$name]:-0} failed"
  done
  exit "$failed_any"
fi

summary=()
failed_any=0
for name in "$@"; do
  passed=0
  failed=0
  for run in $(seq "$runs"); do
    log="$logs/$name-$run.log"
    start=$(date +%s)
    if ctest --test-dir "$BUILD" --output-on-failure --timeout 1800 -R "^${name}\$" >"$log" 2>&1 &&
      grep -q '100% tests passed' "$log"; then
      passed=$((passed + 1))
      echo "$name run $run: passed ($(( $(date +%s) - start )) s, load $(cut -d' ' -f1 /proc/loadavg))"
      rm -f "$log"
    else
      failed=$((failed + 1))
      failed_any=1
      echo "$name run $run: FAILED ($(( $(date +%s) - start )) s, load $(cut -d' ' -f1 /proc/loadavg)); output in $log"
    fi
  done
  summary+=("$name: $passed passed, $failed failed")
done
printf '%s\n' "${summary[@]}"
exit "$failed_any"
