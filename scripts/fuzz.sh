#!/usr/bin/env bash
# Builds the libFuzzer programs of fuzz/ with clang (address and undefined-behaviour
# sanitizers) in build/fuzz and runs each for a bounded time over its seed corpus.
# Usage: scripts/fuzz.sh [seconds per target, default 30] [target names...]
# FUZZ_UNIT_TIMEOUT sets the seconds one input may take before it counts as a hang (default 10).
# Exits non-zero when any target crashed, leaked, hung or ran out of memory; the input
# that did it is left in build/fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

SECONDS_PER_TARGET=${1:-30}
# libFuzzer judges a unit by wall time: beside a busy machine (the test suite runs this at a lower
# priority) a unit that takes half a second can wait ten, so the suite gives a hang more room.
UNIT_TIMEOUT=${FUZZ_UNIT_TIMEOUT:-10}
shift || true
BUILD=build/fuzz
# As in the test build: clang's warnings fail CI too.
werror=OFF
if [ "${CI:-}" = true ]; then werror=ON; fi
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLW_FUZZ=ON -DLW_WERROR="$werror" >/dev/null
if ! cmake --build "$BUILD" -j "$(nproc)" --target lw_fuzzers >"$BUILD/build.log" 2>&1; then
  cat "$BUILD/build.log"
  echo "fuzz: the build failed"
  exit 1
fi

if [ $# -gt 0 ]; then
  TARGETS=("$@")
else
  TARGETS=()
  for source in fuzz/*Fuzz.cpp; do TARGETS+=("$(basename "$source" .cpp)"); done
fi

mkdir -p "$BUILD/artifacts"
# One target's run; its verdict goes to $BUILD/$target.verdict.
run_target() {
  local target=$1
  # New inputs go to the build folder; the checked-in seeds are only read.
  local work="$BUILD/corpus/$target"
  mkdir -p "$work"
  local log="$BUILD/$target.log"
  # -close_fd_mask=3 silences the readers' own diagnostics; libFuzzer and the sanitizers
  # still report on a duplicate of stderr.
  if "$BUILD/fuzz/$target" -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=2048 -timeout="$UNIT_TIMEOUT" \
      -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$target-" \
      "$work" "fuzz/corpus/$target" >"$log" 2>&1; then
    echo "fuzz $target: ok, $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs" \
      >"$BUILD/$target.verdict"
  else
    {
      echo "fuzz $target: FAILED (log $log)"
      grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|artifact_prefix|Test unit written)' "$log" | head -n 8 || true
    } >"$BUILD/$target.verdict"
  fi
}

# Each target runs on one core for its fixed time: they run side by side, as many at once as
# there are cores.
slots=$(nproc)
running=0
for target in "${TARGETS[@]}"; do
  rm -f "$BUILD/$target.verdict"
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$slots" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
failed=()
for target in "${TARGETS[@]}"; do
  cat "$BUILD/$target.verdict"
  grep -q '^fuzz .*: ok' "$BUILD/$target.verdict" || failed+=("$target")
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: ${#failed[@]} of ${#TARGETS[@]} targets failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: all ${#TARGETS[@]} targets passed"
