#!/usr/bin/env bash
# The whole test suite once more, built with AddressSanitizer (and its leak
# check) and UndefinedBehaviorSanitizer into build-asan/ (Debug, clang, the
# Qt client included, without the benches). scripts/test.sh runs it after the
# normal suite when CI is set (VORAND_SANITIZE=0 leaves it out), or instead
# of it with VORAND_SANITIZE=1.
#
# clang, not GCC: GCC links UBSan as a runtime of its own beside ASan's, and
# that one writes its reports to stderr whatever log_path says, so a server's
# UBSan report would vanish with the server's temporary folder. clang has one
# runtime for both.
#
# Every sanitizer report is written into build-asan/sanitizer-reports/, one
# file per process that found something: the test programs, and the servers,
# tools and death-test children they start (they inherit the options through
# the environment). The run fails when a test fails or when any report file
# is there afterwards: a server's report does not fail the test that started
# it. UBSan halts at its first finding (-fno-sanitize-recover, see
# cmake/Sanitizers.cmake), so every finding is an error.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=build-asan
REPORTS="$PWD/$BUILD_DIR/sanitizer-reports"

started=$SECONDS
# A folder configured with another compiler (the earlier GCC build) is made
# afresh: CMake cannot change the compiler of a configured folder.
if [ -f "$BUILD_DIR/CMakeCache.txt" ] &&
  ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$BUILD_DIR/CMakeCache.txt"; then
  echo "sanitize: $BUILD_DIR was configured with another compiler; building it afresh"
  rm -rf "$BUILD_DIR"
fi
CC=clang CXX=clang++ BUILD_DIR=$BUILD_DIR BUILD_TYPE=Debug bash scripts/build.sh \
  -DVORAND_SANITIZE=ON -DVORAND_BUILD_TESTCLIENT=ON -DVORAND_BUILD_BENCH=OFF
built=$SECONDS

rm -rf "$REPORTS"
mkdir -p "$REPORTS"
# intercept_tls_get_addr=0: the leak check's scan of dynamic thread-local
# blocks (those of libraries loaded with dlopen, such as the OCI double)
# guesses the glibc block layout and, for some addresses, scans an invalid
# range and crashes ("Tracer caught signal 11") after a test has passed
# (google/sanitizers#1322). Nothing is kept only in such a block.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:intercept_tls_get_addr=0:log_path=$REPORTS/sanitizer"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$REPORTS/sanitizer"
export QT_QPA_PLATFORM=offscreen

status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" || status=$?
tested=$SECONDS

reports=("$REPORTS"/*)
if [ -e "${reports[0]}" ]; then
  echo "sanitize: ${#reports[@]} sanitizer report(s) in $REPORTS:" >&2
  for report in "${reports[@]}"; do
    echo "---- $report" >&2
    head -n 40 "$report" >&2
  done
  status=1
fi
echo "sanitize: build $((built - started)) s, tests $((tested - built)) s"
if [ "$status" -ne 0 ]; then
  echo "sanitize: FAILED" >&2
  exit "$status"
fi
echo "sanitize: no sanitizer reports"
