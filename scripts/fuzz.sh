#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each for the given number of seconds
# (default 60), with their corpora kept in build/fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target statefile_fuzzer assignment_fuzzer container_fuzzer >/dev/null
mkdir -p build/fuzz/corpus/statefile build/fuzz/corpus/assignment build/fuzz/corpus/container
build/fuzz/tests/fuzz/statefile_fuzzer -max_total_time="$seconds" -max_len=300000 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/ build/fuzz/corpus/statefile
build/fuzz/tests/fuzz/assignment_fuzzer -max_total_time="$seconds" -max_len=257 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/ build/fuzz/corpus/assignment
build/fuzz/tests/fuzz/container_fuzzer -max_total_time="$seconds" -max_len=300000 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix=build/fuzz/ build/fuzz/corpus/container
