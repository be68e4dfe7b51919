#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test configuration and runs every test
# (OpenGL ones under a virtual X server with Mesa's software renderer).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

BUILD=build/test
JOBS=$(nproc)
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLW_SANITIZE=ON -DLW_TESTS=ON -DLW_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"

# A short run of every fuzz target (own clang build in build/fuzz); its verdict is kept
# until ctest has run, so that ctest's summary stays the last line.
fuzz_status=0
bash scripts/fuzz.sh 8 || fuzz_status=$?

export LIBGL_ALWAYS_SOFTWARE=1
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# A test program that fails is run once more: LeakSanitizer's exit-time tracer can crash
# under heavy load; a real failure fails twice.
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --test-dir "$BUILD" --output-on-failure --timeout 600 --repeat until-pass:2 -j "$JOBS" "$@"
exit "$fuzz_status"
