#!/usr/bin/env bash
# The whole test suite: set-up, build, every test. Exit status 0 only when all pass.
#   CI set                               then runs the suite again under ASan+UBSan
#                                        (scripts/sanitize.sh; VORAND_SANITIZE=0 leaves it out).
#   VORAND_SANITIZE=1 scripts/test.sh   runs the sanitizer build's suite alone.
#   VORAND_PACKAGE_CHECK=1 (as root)     also installs, runs and purges the Debian package.
#   VORAND_README_CHECK=0                leaves out scripts/readme-check.sh (the README's
#                                        Quick start and First requests, on port 8080).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

# Every C++ file as the project's .clang-format writes it.
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror; then
  echo "test: the files above are not formatted; run: git ls-files '*.cpp' '*.h' | xargs clang-format -i" >&2
  exit 1
fi

if [ "${VORAND_SANITIZE:-0}" = "1" ]; then
  exec bash scripts/sanitize.sh
fi
export BUILD_DIR=build
bash scripts/build.sh

# clang's thread-safety analysis of the locking annotations (the target
# exists when clang++ is installed; setup.sh installs it).
if command -v clang++ >/dev/null 2>&1; then
  cmake --build "$BUILD_DIR" --target thread_safety -j "$(nproc)"
fi

# Qt widgets run on the offscreen platform in tests.
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"

# A short fuzz run of each fuzz target (the payload readers, the filter
# parser, the listener's reading of requests) when clang is present; it
# prints the edges each covered.
if [ -x scripts/fuzz.sh ] && command -v clang++ >/dev/null 2>&1; then
  FUZZ_SECONDS=${FUZZ_SECONDS:-10} bash scripts/fuzz.sh
fi

# The README's short path as a newcomer pastes it: "Quick start" starts the
# demo server on port 8080, "First requests" talks to it; the server is
# stopped afterwards (VORAND_README_CHECK=0 skips it).
if [ "${VORAND_README_CHECK:-1}" = "1" ]; then
  bash scripts/readme-check.sh
fi

# The Debian package as an administrator installs it: built, linted, installed
# with dpkg -i, run as its account, purged (scripts/package-check.sh). It
# changes the machine, so only as root when CI is set, or when asked for with
# VORAND_PACKAGE_CHECK=1 (VORAND_PACKAGE_CHECK=0 skips it).
package_check=${VORAND_PACKAGE_CHECK:-${CI:+1}}
if [ "${package_check:-0}" = "1" ] && [ "$(id -u)" -eq 0 ]; then
  BUILD_DIR="$BUILD_DIR" bash scripts/package-check.sh
fi

# In CI the whole suite once more under AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails the run.
if [ -n "${CI:-}" ] && [ "${VORAND_SANITIZE:-}" != "0" ]; then
  bash scripts/sanitize.sh
fi
