#!/usr/bin/env bash
# Instructions each benchmark workload takes natively, counted by callgrind: the workloads of
# scripts/bench.sh run once each (after a warm-up) through the plugin's exports on the native
# Release build, as instructions per pixel, primitive or frame (the demo). Counts do not move with the machine's load, so two revisions compare to the
# instruction even where their timings are lost in the noise; they say nothing of memory
# stalls or of the 32-bit build, which scripts/bench.sh times.
# Usage: scripts/bench_instructions.sh   (writes build/bench-instructions/instructions.csv)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh all valgrind
cmake --preset native-release >/dev/null
cmake --build --preset native-release --target lumevo_bench demo_trace >/dev/null

out=build/bench-instructions
rm -rf "$out"
mkdir -p "$out"
build/native-release/tools/demo/demo_trace "$out/demo.trace" >/dev/null
valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.%p" \
  build/native-release/tests/bench/lumevo_bench --instructions --out "$out/run" "$out/demo.trace" \
  >"$out/workloads.csv" 2>"$out/valgrind.log"
/usr/bin/python3 tests/bench/instruction_table.py "$out/workloads.csv" "$out"/callgrind.* | tee "$out/instructions.csv"
