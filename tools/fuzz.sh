#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time. An input that
# crashes, hangs or allocates without bound fails the run; it is left under
# build-fuzz/crashes/<target>/ to be fixed and kept as a regression fixture
# in tests/fuzz/regressions/<target>/. Each run starts from the inputs of
# earlier runs (build-fuzz/corpus), the small sound files that
# tests/fuzz/make_seeds.py writes, any kept in tests/fuzz/seeds/<target>/ and
# the regression inputs. FUZZ_SECONDS: time per harness (default 10);
# FUZZ_TARGETS: the harnesses to run (default all).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-10}

bash tools/deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DGTV_FUZZ=ON -DGTV_BUILD_TESTS=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=${FUZZ_TARGETS:-$(sed -n 's/^ *set(fuzz_targets \(.*\))$/\1/p' tests/CMakeLists.txt)}
cmake --build build-fuzz --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done)

rm -rf build-fuzz/seeds
/usr/bin/python3 tests/fuzz/make_seeds.py build-fuzz/seeds

status=0
for t in $targets; do
  corpus=build-fuzz/corpus/$t
  crashes=build-fuzz/crashes/$t
  mkdir -p "$corpus" "$crashes"
  for seeds in build-fuzz/seeds/$t tests/fuzz/seeds/$t tests/fuzz/regressions/$t; do
    [ -d "$seeds" ] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  done
  echo "fuzzing $t for ${seconds}s"
  # The harness's files live in a scratch directory of the run, removed
  # afterwards even when the run failed. No file may grow past 64 MiB: a
  # parser that does so on a small input fails the run (SIGXFSZ).
  scratch=$(mktemp -d /dev/shm/gtvfuzz-$t.XXXXXX 2>/dev/null || mktemp -d)
  if ! (ulimit -f 65536
        GTV_FUZZ_SCRATCH="$scratch" ASAN_OPTIONS=detect_leaks=1 \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        exec "build-fuzz/tests/fuzz_$t" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -malloc_limit_mb=512 -print_final_stats=0 \
        -artifact_prefix="$crashes/" "$corpus") >"build-fuzz/$t.log" 2>&1; then
    echo "FAILED: $t (see build-fuzz/$t.log and $crashes/)"
    tail -n 30 "build-fuzz/$t.log"
    status=1
  fi
  rm -rf "$scratch"
done
exit $status
