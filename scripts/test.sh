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

# A short run of every fuzz target (own clang build in build/fuzz) beside the tests: the two
# builds share no objects, and the serial stretches of the tests (programs that take the shared
# display one at a time) leave cores free for it. It runs at a lower priority than the tests;
# its report is printed once the tests are done.
fuzz_log="$PWD/build/fuzz-run.log"
mkdir -p build
nice -n 10 bash scripts/fuzz.sh 8 >"$fuzz_log" 2>&1 &
fuzz_pid=$!
# Waits for the fuzz run and prints its report; sets fuzz_status.
fuzz_status=0
finish_fuzz() {
  wait "$fuzz_pid" || fuzz_status=$?
  cat "$fuzz_log"
}

export LIBGL_ALWAYS_SOFTWARE=1
export SDL_AUDIODRIVER=dummy
# Without a session bus SDL's start-up has libdbus fork a bus launcher, and a child forked while
# a test's device threads run can hang in the sanitizer's allocator: the tests use none.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
# Mesa's software renderer draws on one thread: with its worker threads alive at exit,
# LeakSanitizer's tracer crashed now and then while it stopped them.
export LP_NUM_THREADS=0
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# A failed test program is run once more only when its output shows LeakSanitizer's exit-time
# tracer crashing (it can under heavy load); any other failure fails the run. The rerun's
# summary is the last line, as the first run's is when nothing is rerun.
results="$PWD/$BUILD/Testing/results.xml"
# -noreset: the server would otherwise reset whenever its last client leaves, and a test window
# opened during the reset finds no display.
rm -f "$results"
ctest_status=0
ctest_log="$PWD/$BUILD/Testing/ctest-run.log"
mkdir -p "$(dirname "$ctest_log")"
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  ctest --test-dir "$BUILD" --output-on-failure --timeout 600 -j "$JOBS" \
    --output-junit "$results" --test-output-size-failed 16777216 --test-output-truncation middle \
    "$@" 2>&1 | tee "$ctest_log" || ctest_status=$?
finish_fuzz
# ctest's summary again, so that it stays the last lines after the fuzz report.
summarize() { grep -E '^[0-9]+% tests passed|^Total Test time|^The following tests FAILED|^[[:space:]]+[0-9]+ - ' "$ctest_log" || true; }
summarize
# The failures themselves, last, so that a cut log still shows them: each failed assertion with
# the lines after it, then the failed cases' names, from the run's whole output.
failures() {
  python3 - "$ctest_log" <<'PY' || true
import re
import sys

lines = open(sys.argv[1], errors="replace").read().splitlines()
shown = []
for i, line in enumerate(lines):
    if re.search(r":\d+: Failure$", line) or "ERROR: AddressSanitizer" in line or "runtime error:" in line:
        shown += [l for l in lines[i:i + 12] if not l.startswith("|")][:8] + ["..."]
names = sorted({re.sub(r" \(\d+ ms\)$", "", l.strip()) for l in lines
                if l.startswith("[  FAILED  ]") and "listed below" not in l and "SetUpTestSuite" not in l})
print("--- what failed")
print("\n".join(shown[:150] + names) if shown or names else "(no assertion found in the output)")
PY
}
if [ "$ctest_status" -ne 0 ]; then
  failures
  # Prints the failed test programs as "tracer NAME" or "other NAME", one a line.
  verdicts=$(python3 - "$results" <<'PY' || echo "other (the results could not be read)"
import sys
import xml.etree.ElementTree as ET

TRACER = ("LeakSanitizer has encountered a fatal error", "Tracer caught signal")
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.get("status") != "fail":
        continue
    output = "".join(node.text or "" for node in case.iter("system-out"))
    # A failed test case beside the tracer crash is a failure of its own.
    crashed = any(line in output for line in TRACER) and "[  FAILED  ]" not in output
    kind = "tracer" if crashed else "other"
    print(kind, case.get("name"))
PY
)
  rerun=$(printf '%s\n' "$verdicts" | awk '$1 == "tracer" { print $2 }')
  if [ -z "$verdicts" ] || printf '%s\n' "$verdicts" | grep -qv '^tracer '; then
    exit "$ctest_status"
  fi
  pattern="^($(printf '%s\n' "$rerun" | paste -sd '|'))\$"
  echo "LeakSanitizer's tracer crashed at the exit of: $(printf '%s\n' "$rerun" | paste -sd ' '); running them once more"
  xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    ctest --test-dir "$BUILD" --output-on-failure --timeout 600 -j "$JOBS" "$@" -R "$pattern"
fi
exit "$fuzz_status"
