#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test configuration and runs every test
# (OpenGL ones under a virtual X server with Mesa's software renderer).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

BUILD=build/test
JOBS=$(nproc)
TEST_TIMEOUT=1500
# A warning fails CI's build, so that none creeps in; a local build only prints it.
werror=OFF
if [ "${CI:-}" = true ]; then werror=ON; fi
# Line tables are all the sanitizers' reports need, and compile a fifth faster than full debug
# information.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DLW_SANITIZE=ON -DLW_TESTS=ON -DLW_BENCH=ON -DLW_WERROR="$werror" >/dev/null
cmake --build "$BUILD" -j "$JOBS"

# A short run of every fuzz target (own clang build in build/fuzz) beside the tests: the two
# builds share no objects, and the serial stretches of the tests (programs that take the shared
# display one at a time) leave cores free for it. It runs at a lower priority than the tests;
# its report is printed once the tests are done.
fuzz_log="$PWD/build/fuzz-run.log"
mkdir -p build
FUZZ_UNIT_TIMEOUT=120 nice -n 10 bash scripts/fuzz.sh 8 >"$fuzz_log" 2>&1 &
fuzz_pid=$!
# Waits for the fuzz run and prints its report; sets fuzz_status.
fuzz_status=0
finish_fuzz() {
  wait "$fuzz_pid" || fuzz_status=$?
  cat "$fuzz_log"
}

source scripts/test-env.sh
# Every test program writes its cases' results here, for the list of skipped cases below.
gtest_results="$PWD/$BUILD/Testing/gtest"
rm -rf "$gtest_results"
export GTEST_OUTPUT="xml:$gtest_results/"
# A failed test program is run once more only when its output shows LeakSanitizer's exit-time
# tracer crashing (it can under heavy load); any other failure fails the run. The rerun's
# summary is the last line, as the first run's is when nothing is rerun.
results="$PWD/$BUILD/Testing/results.xml"
rm -f "$results"
ctest_status=0
ctest_log="$PWD/$BUILD/Testing/ctest-run.log"
mkdir -p "$(dirname "$ctest_log")"
# The timeout only ends a program that hangs: the longest take about 7 minutes beside one busy
# process per core, so it leaves them room to spare on a machine busier than that.
ctest --test-dir "$BUILD" --output-on-failure --timeout "$TEST_TIMEOUT" -j "$JOBS" \
    --output-junit "$results" --test-output-size-failed 16777216 --test-output-truncation middle \
    "$@" 2>&1 | tee "$ctest_log" || ctest_status=$?
finish_fuzz
# ctest's summary again, so that it stays the last lines after the fuzz report.
summarize() { grep -E '^[0-9]+% tests passed|^Total Test time|^The following tests FAILED|^[[:space:]]+[0-9]+ - ' "$ctest_log" || true; }
# The skipped cases and why, from the programs' own results.
skipped() {
  python3 - "$gtest_results" <<'PY' || true
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET

found = []
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.xml"))):
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError:
        continue
    program = os.path.splitext(os.path.basename(path))[0]
    for case in root.iter("testcase"):
        skip = case.find("skipped")
        if skip is None and case.get("result") != "skipped":
            continue
        message = (skip.get("message") if skip is not None else "") or ""
        # gtest puts the skip's source line before its message.
        lines = [l.strip() for l in message.splitlines()]
        why = " ".join(l for l in lines if l and l != "Skipped" and not re.fullmatch(r"\S+:\d+", l))
        why = why or "(no reason given)"
        found.append(f"  {program}: {case.get('classname')}.{case.get('name')}: {why}")
print(f"--- skipped cases: {len(found)}")
print("\n".join(found))
PY
}
skipped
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
  ctest --test-dir "$BUILD" --output-on-failure --timeout "$TEST_TIMEOUT" -j "$JOBS" "$@" -R "$pattern"
fi
exit "$fuzz_status"
