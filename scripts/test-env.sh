# The environment every test run shares; sourced by test.sh and repeat-test.sh.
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
# Each test program starts an X server of its own (tests/support/TestLauncher.cpp); none is
# inherited.
unset DISPLAY
