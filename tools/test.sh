#!/usr/bin/env bash
# Builds everything and runs every test (unit tests and the end-to-end runs
# of the real programs), then the whole suite again built with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan), then each
# fuzz harness for a short while (tools/fuzz.sh, build-fuzz). Exits non-zero
# when any of them fails. FUZZ_SECONDS sets the fuzzing time per harness
# (default 8); GTV_SKIP_SANITIZERS=1 runs only the plain suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGTV_BUILD_TESTS=ON
cmake --build build
ctest --test-dir build --output-on-failure -j "$jobs"

# The benchmark's smoke run (a few seconds, no goals checked): every measure
# still runs. Skipped when libsqlite3-dev is missing (tools/deps.sh --bench).
if cmake --build build --target benchmarks >/dev/null && [ -x build/bench/gtv_bench ]; then
  build/bench/gtv_bench --smoke >/dev/null
fi

[ "${GTV_SKIP_SANITIZERS:-}" = "1" ] && exit 0

# The sanitizer build: any report ends the program that made it, so the
# test that ran it fails. GTV_SANITIZED tells the tests that fault on
# purpose which of their faults the sanitizers catch first.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGTV_SANITIZE=ON -DGTV_BUILD_TESTS=ON
cmake --build build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
GTV_SANITIZED=1 ctest --test-dir build-asan --output-on-failure -j "$jobs"

FUZZ_SECONDS=${FUZZ_SECONDS:-8} bash tools/fuzz.sh
