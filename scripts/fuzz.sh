#!/usr/bin/env bash
# Builds the save-state fuzzer with clang and runs it for the given number of
# seconds (default 60), with a corpus kept in build/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target statefile_fuzzer >/dev/null
mkdir -p build/fuzz/corpus
build/fuzz/tests/fuzz/statefile_fuzzer -max_total_time="$seconds" -max_len=300000 -rss_limit_mb=4096 \
  -print_final_stats=1 build/fuzz/corpus
