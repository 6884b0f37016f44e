#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each for the given number of seconds
# (default 60), with their corpora kept in build/fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
log=build/fuzz-build.log
mkdir -p build
cmake --preset fuzz >"$log" 2>&1 &&
  cmake --build --preset fuzz --target statefile_fuzzer assignment_fuzzer container_fuzzer >>"$log" 2>&1 ||
  { cat "$log"; echo "fuzz: the fuzzers did not build (above)" >&2; exit 1; }
mkdir -p build/fuzz/corpus/statefile build/fuzz/corpus/assignment build/fuzz/corpus/container
build/fuzz/tests/fuzz/statefile_fuzzer -max_total_time="$seconds" -max_len=300000 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/ build/fuzz/corpus/statefile
build/fuzz/tests/fuzz/assignment_fuzzer -max_total_time="$seconds" -max_len=257 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/ build/fuzz/corpus/assignment
build/fuzz/tests/fuzz/container_fuzzer -max_total_time="$seconds" -max_len=300000 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/ build/fuzz/corpus/container
