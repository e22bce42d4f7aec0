#!/usr/bin/env bash
# Checks the cross-folder includes, builds with warnings as errors and runs
# every test, then again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then fuzzes the input readers for TORVA_FUZZ_SECONDS (default 60) per
# target, side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
# No folder includes another folder's private header.
bash tools/check_includes.sh
jobs=$(nproc)
# Many test programs run side by side: idle worker threads sleep instead of spinning.
export OMP_WAIT_POLICY=PASSIVE
cmake -S . -B build/ci -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVA_WERROR=ON >/dev/null
cmake --build build/ci -j "$jobs"
ctest --test-dir build/ci -j "$jobs" --output-on-failure
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DTORVA_WERROR=ON -DTORVA_SANITIZE=ON -DTORVA_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build/asan -j "$jobs" --output-on-failure
bash tools/fuzz.sh "${TORVA_FUZZ_SECONDS:-60}"
