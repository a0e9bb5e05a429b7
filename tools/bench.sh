#!/usr/bin/env bash
# Builds and runs the benchmark: one table of every measure beside its
# reference (SQLite, std::sort, grep, wc -l, a process start) on the same
# data in the same run. Arguments go to the benchmark, e.g. --smoke for a
# quick run of every measure at small sizes, --runs N, --check.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/deps.sh --bench
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target benchmarks
build/bench/gtv_bench "$@"
