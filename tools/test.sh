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

# The tests run in a temporary directory of their own whose path is long and
# holds a blank and a UTF-8 letter, with a few of a sysop's settings set to
# odd values, as in the shell of a real bank: the suite must hold wherever it
# runs and whatever the shell has set, and this keeps it so.
padding=$(printf '%*s' 100 '' | tr ' ' x)
run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/gtv test ö $padding.XXXXXX")
chmod 711 "$run_tmp"  # tests that run a program as another user pass through it
remove_run_tmp() { chmod -R u+rwx "$run_tmp" 2>/dev/null; rm -rf -- "$run_tmp"; }
trap remove_run_tmp EXIT
run_tests() {
  env TMPDIR="$run_tmp" GTV_DEPOSIT_KEY=7 GTV_TABLE_KEY=9 COUNTRY=49 GTVD_LOCK_TIMEOUT=0 \
      GTV_VIEWER_MEMORY=10 TERM=vt100 COLUMNS=40 LINES=10 "$@"
}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGTV_BUILD_TESTS=ON
cmake --build build
run_tests ctest --test-dir build --output-on-failure -j "$jobs"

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
GTV_SANITIZED=1 run_tests ctest --test-dir build-asan --output-on-failure -j "$jobs"

FUZZ_SECONDS=${FUZZ_SECONDS:-8} bash tools/fuzz.sh
