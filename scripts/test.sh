#!/usr/bin/env bash
# Runs the whole test suite twice: in the normal build, then in the AddressSanitizer +
# UndefinedBehaviorSanitizer build. Installs and builds whatever is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
ctest --test-dir build --output-on-failure -j2

BUILD_DIR=build-asan BUILD_TYPE=Debug \
  CMAKE_ARGS="-DCORVEL_SANITIZE=ON -DCORVEL_BUILD_BENCH=OFF" scripts/setup.sh
# Full unwinding: complete stacks for the suppressions, and Qt's pixmap cache settles before exit.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure -j2
