#!/usr/bin/env bash
# The benchmark of the shipped configuration: the same workloads through the plugin's exports
# on the native Release build and on gpuLumevo.dll exactly as the win32 preset builds it (under
# Wine, on a private 24-bit Xvfb screen, so that the plugin draws RGB555), each side run three
# times pinned to one core. Prints the table of the medians and writes it, with the runs, to
# build/bench: bench.csv, bench.txt and the chart bench.png.
# Usage: scripts/bench.sh [ROUNDS]  (best of ROUNDS rounds per workload, 15 by default); the
# core is LUMEVO_BENCH_CPU (1 by default).
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-15}
cpu=${LUMEVO_BENCH_CPU:-1}

scripts/setup.sh all
cmake --preset native-release >/dev/null
cmake --build --preset native-release --target lumevo_bench demo_trace
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target gpuLumevo lumevo_bench_win32

out=build/bench
rm -rf "$out"
mkdir -p "$out"
build/native-release/tools/demo/demo_trace "$out/demo.trace" >/dev/null

for run in 1 2 3; do
  echo "bench: native run $run" >&2
  taskset -c "$cpu" build/native-release/tests/bench/lumevo_bench --rounds "$rounds" --out "$out/native" \
    "$out/demo.trace" >"$out/native-$run.csv"
  echo "bench: DLL run $run" >&2
  LUMEVO_HEADLESS=1 LUMEVO_XVFB_DEPTH=24 taskset -c "$cpu" scripts/wine_display.sh \
    build/win32/tests/bench/lumevo_bench_win32.exe --rounds "$rounds" --out "$out/dll" \
    build/win32/GPU/gpuLumevo.dll "$out/demo.trace" >"$out/dll-$run.csv"
done

# Debian's matplotlib is installed for Debian's own Python, whatever python3 is first on PATH.
/usr/bin/python3 tests/bench/bench_table.py --native "$out"/native-?.csv --dll "$out"/dll-?.csv \
  --csv "$out/bench.csv" --png "$out/bench.png" | tee "$out/bench.txt"
echo "bench: table in $out/bench.csv and $out/bench.txt, chart in $out/bench.png" >&2
