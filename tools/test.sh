#!/usr/bin/env bash
# Builds everything and runs every test (unit tests and the end-to-end runs
# of the real programs). Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"

# The benchmark's smoke run (a few seconds, no goals checked): every measure
# still runs. Skipped when libsqlite3-dev is missing (tools/deps.sh --bench).
if cmake --build build --target benchmarks >/dev/null && [ -x build/bench/gtv_bench ]; then
  build/bench/gtv_bench --smoke >/dev/null
fi
