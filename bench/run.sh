#!/usr/bin/env bash
# Builds the benchmarks as users build Pomander (the default preset's -O2
# build), runs each figure beside its
# baseline with the repetitions interleaved at random, and prints each ratio
# with its spread and the Mann-Whitney U test of compare.py.
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${REPETITIONS:-30}
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DPOMANDER_BUILD_BENCH=ON \
  -DPOMANDER_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target pomander_bench >/dev/null
out=build/bench/results.json
QT_QPA_PLATFORM=offscreen build/bench/bench/pomander_bench --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.05 \
  --benchmark_out="$out" --benchmark_out_format=json >/dev/null 2>build/bench/stderr.txt

pairs=(
  "read party: 64 MiB file / 275 KB state|ReadParty/file_64MiB|ReadParty/real_state_275KB"
  "Apply (16 writers, flushes, sync) / 16 pwrite + fsync|ApplyMember|ApplyMemberByPwrite"
  "goods dialog shown / 14 boxes sharing one model|GoodsDialogShown|SharedModelCombosShown"
  "goods dialog shown / the same dialog in plain Qt|GoodsDialogShown|PlainQtGoodsDialogShown"
  "1 MiB gzip state opened and built / zlib inflate + deflate|GzipStateOpenAndBuild|GzipDecompressAndCompress"
  "RetroArch: connect / 2 raw round trips|RetroArchConnect|RawRetroArchConnect"
  "RetroArch: Apply of 16 fields / 16 raw writes + 1 read|RetroArchApply|RawRetroArchApply"
)
/usr/bin/python3 - "$out" "$repetitions" "${pairs[@]}" <<'PY'
import json, statistics, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
times = {}
for r in runs:
    if r.get("run_type") == "iteration":
        times.setdefault(r["run_name"], []).append(r["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[r["time_unit"]])
print(f"{sys.argv[2]} repetitions each, interleaved at random; ratio of medians, and the 10th to 90th")
print("percentile of the ratios of each contender repetition to each baseline repetition")
for pair in sys.argv[3:]:
    label, a, b = pair.split("|")
    ta, tb = times[a], times[b]
    ratios = sorted(x / y for x in ta for y in tb)
    lo, hi = ratios[len(ratios) // 10], ratios[len(ratios) * 9 // 10]
    ma, mb = statistics.median(ta), statistics.median(tb)
    print(f"{label:56} {ma:9.4f} ms / {mb:9.4f} ms = {ma / mb:5.2f}  ({lo:.2f} to {hi:.2f})")
PY
echo
echo "compare.py's Mann-Whitney U test over the repetitions, baseline against contender (a p-value"
echo "below 0.05 says the two differ):"
for pair in "${pairs[@]}"; do
  IFS='|' read -r label a b <<<"$pair"
  /usr/bin/python3 /usr/share/benchmark/compare.py --no-color filters "$out" "^$b\$" "^$a\$" |
    grep -E '_pvalue' | awk '{print "  " $0}'
done

# The command line's start: pomander-cli show against a C program that seeks,
# reads and prints the same bytes, in pairs run in random order.
cmake --build build/bench --target pomander-cli >/dev/null
cc -O2 bench/show_party.c -o build/bench/show_party
/usr/bin/python3 - build/bench/cli/pomander-cli build/bench/show_party "${CLI_PAIRS:-300}" <<'PY'
import os, random, statistics, subprocess, sys, tempfile, time
cli, c, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
state = os.path.join(tempfile.mkdtemp(), "s.zst")
with open(state, "wb") as f:
    f.write(b"ZSNES Save State File V143" + bytes(275291 - 26))
runs = {"cli": [], "c": []}
for _ in range(n):
    pair = [("cli", [cli, "show", state]), ("c", [c, state])]
    random.shuffle(pair)
    for name, command in pair:
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        runs[name].append(time.perf_counter() - start)
ratios = sorted(a / b for a, b in zip(runs["cli"], runs["c"]))
a, b = statistics.median(runs["cli"]) * 1e3, statistics.median(runs["c"]) * 1e3
print(f"\n{'pomander-cli show / a C program reading the same bytes':56} {a:9.4f} ms / {b:9.4f} ms = {a / b:5.2f}"
      f"  ({ratios[n // 10]:.2f} to {ratios[n * 9 // 10]:.2f}, {n} pairs)")
PY

# A ZSNES state's size costs nothing: show and set on a 2 GiB state (the same
# 275 KB state, grown by a hole at its end) against the 275 KB one, in pairs
# run in random order, time and the most memory each run took.
/usr/bin/python3 - build/bench/cli/pomander-cli "${SIZE_PAIRS:-100}" <<'PY'
import os, random, shutil, statistics, subprocess, sys, tempfile, time
cli, n = sys.argv[1], int(sys.argv[2])
folder = tempfile.mkdtemp()
small, large = os.path.join(folder, "small.zst"), os.path.join(folder, "large.zst")
image = bytearray(random.Random(1).randrange(1, 256) for _ in range(275291))
image[0:28] = b"ZSNES Save State File V143\x1a\x8f"
image[41992 + 48:41992 + 52] = bytes([0x80, 0x83, 0x79, 0x50])  # "PSI ": a game in progress
with open(small, "wb") as f:
    f.write(image)
shutil.copyfile(small, large)
os.truncate(large, 2 << 30)

def run(command):
    # GNU time's %M: the program's own peak, not this interpreter's (which a child's rusage would carry).
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True, check=True)
    return time.perf_counter() - start, int(done.stderr.split()[-1])

for what, args in (("show", ["--member", "1"]), ("set", ["--member", "1", "--no-backup", "level=61"])):
    runs = {"large": [], "small": []}
    for _ in range(n):
        pair = [("large", large), ("small", small)]
        random.shuffle(pair)
        for name, path in pair:
            runs[name].append(run([cli, what, path] + args))
    ratios = sorted(a[0] / b[0] for a, b in zip(runs["large"], runs["small"]))
    a, b = (statistics.median(t for t, _ in runs[k]) * 1e3 for k in ("large", "small"))
    ma, mb = (max(m for _, m in runs[k]) for k in ("large", "small"))
    print(f"{what + ': 2 GiB ZSNES state / 275 KB one':56} {a:9.4f} ms / {b:9.4f} ms = {a / b:5.2f}"
          f"  ({ratios[n // 10]:.2f} to {ratios[n * 9 // 10]:.2f}, {n} pairs); at most {ma} KiB / {mb} KiB")
shutil.rmtree(folder)
PY

# set on a file written whole, against the least work such an edit needs (a
# C program that reads it once, changes a byte and puts the new file in
# place), in CPU time, on 12 MiB states that settled before they were read;
# and the most memory an edit of a 30 MiB state takes, beside the idle program.
cmake --build build/bench --target pomander_large_states >/dev/null
cc -O2 bench/whole_file_floor.c -o build/bench/whole_file_floor
/usr/bin/python3 - build/bench/cli/pomander-cli build/bench/whole_file_floor build/bench/bench/pomander_large_states \
  "${SET_PAIRS:-40}" <<'PY'
import os, random, resource, shutil, statistics, subprocess, sys, tempfile, time
cli, floor, make, n = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
folder = tempfile.mkdtemp()
env = dict(os.environ, POMANDER_BACKUP_DIR=os.path.join(folder, "backups"))
def made(mib):
    out = os.path.join(folder, str(mib))
    os.makedirs(out)
    sizes = subprocess.run([make, out, str(mib)], check=True, capture_output=True, text=True).stdout.split()
    return out, int(sizes[0]), int(sizes[1])
def cpu(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, env=env)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
states, _, _ = made(12)
set_args = ["--member", "1", "--no-backup", "level=77"]
for name in ("big.frz", "big.state1", "big.mss"):
    runs = {"set": [], "floor": []}
    for start in range(0, n, 10):
        batch = range(start, min(n, start + 10))
        copies = {}
        for i in batch:
            for k in runs:
                copies[(k, i)] = os.path.join(folder, f"{k}-{i}-{name}")
                shutil.copyfile(os.path.join(states, name), copies[(k, i)])
        time.sleep(2.5)  # as a save its emulator wrote a while ago
        for i in batch:
            order = list(runs)
            random.shuffle(order)
            for k in order:
                path = copies[(k, i)]
                runs[k].append(cpu([cli, "set", path] + set_args if k == "set" else [floor, path, "1000"]))
                os.remove(path)
    ratios = sorted(a / b for a, b in zip(runs["set"], runs["floor"]))
    a, b = (statistics.median(runs[k]) * 1e3 for k in ("set", "floor"))
    print(f"{'set CPU, 12 MiB ' + name + ' / the least work':56} {a:9.4f} ms / {b:9.4f} ms = {a / b:5.2f}"
          f"  ({ratios[n // 10]:.2f} to {ratios[n * 9 // 10]:.2f}, {n} pairs)")
states, stream, entries = made(30)
def peak(command):
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True, check=True, env=env)
    return int(done.stderr.split()[-1])
idle = peak([cli, "--version"])
for name in ("big.frz", "big.000", "big.state1", "big.state", "big.mss"):
    path = os.path.join(folder, "m-" + name)
    shutil.copyfile(os.path.join(states, name), path)
    size = (entries if name.endswith(".mss") else stream) / 1024
    kib = peak([cli, "set", path, "--member", "1", "level=77"])
    print(f"{'set memory, 30 MiB ' + name + ', with its backup':56} {kib - idle:9d} KiB beyond idle / {size:9.0f} KiB = {(kib - idle) / size:5.2f}")
shutil.rmtree(folder)
PY
