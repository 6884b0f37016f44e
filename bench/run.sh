#!/usr/bin/env bash
# Builds the benchmarks in release mode, runs each several times, and prints
# the median of each figure beside its baseline as a ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${REPETITIONS:-7}
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPOMANDER_BUILD_BENCH=ON -DPOMANDER_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target pomander_bench >/dev/null
out=build/bench/results.json
QT_QPA_PLATFORM=offscreen build/bench/bench/pomander_bench --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true --benchmark_format=json --benchmark_out="$out" \
  --benchmark_out_format=json >/dev/null 2>build/bench/stderr.txt
python3 - "$out" "$repetitions" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
median = {r["run_name"]: r for r in runs if r.get("aggregate_name") == "median"}
def ms(name):
    r = median[name]
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[r["time_unit"]]
    return r["real_time"] * scale
def show(label, name, base):
    a, b = ms(name), ms(base)
    print(f"{label:52} {a:10.4f} ms  vs {b:10.4f} ms  ratio {a / b:6.2f}")
print(f"median of {sys.argv[2]} runs each")
show("read party, 64 MiB file / real 275 KB state", "ReadParty/file_64MiB", "ReadParty/real_state_275KB")
show("apply one member (16 writes + flush) / read party", "ApplyMember", "ReadParty/real_state_275KB")
show("goods dialog shown / 14 bare combo boxes", "GoodsDialogShown", "BareCombosShown")
PY
