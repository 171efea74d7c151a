#!/usr/bin/env bash
# Compares the drawing core of revision REV with the working tree's, both in one process
# (tests/bench/core_ab.cpp), natively as the Release build compiles it and as the 32-bit DLL
# is compiled (mingw-w64, run under Wine): per workload, how many times faster the working
# tree is, from the totals of rounds that alternate between the two. scripts/bench.sh's
# figures move with the machine's load from run to run; these hold both builds to the same
# load. Each core is linked with its own revision's scene entry points and simulated
# platform, so REV must have tests/scenes/scene_core.cpp.
# Usage: scripts/bench_ab.sh REV [ROUNDS]   (100 rounds by default, in LUMEVO_AB_RUNS = 5 processes
# pinned to core LUMEVO_BENCH_CPU = 1; writes build/bench-ab/)
set -euo pipefail
cd "$(dirname "$0")/.."

rev=${1:?usage: scripts/bench_ab.sh REV [ROUNDS]}
rounds=${2:-100}
cpu=${LUMEVO_BENCH_CPU:-1}
out=build/bench-ab
base=$out/base-src

scripts/setup.sh all
rm -rf "$out"
mkdir -p "$base"
git archive "$rev" | tar -x -C "$base"

# The core libraries of a source tree, both builds.
build_core() {
  (cd "$1" && cmake --preset native-release -DLUMEVO_TESTS=OFF >/dev/null &&
     cmake --build --preset native-release --target lumevo_gpu >/dev/null &&
     cmake --preset win32 -DLUMEVO_TESTS=OFF >/dev/null && cmake --build --preset win32 --target lumevo_gpu >/dev/null)
}
# The scene library of a source tree's core: link_core SRC NAME.
link_core() {
  local src=$1 name=$2 b
  local sources=("$src/tests/scenes/scene_core.cpp" "$src"/platform/sim/*.cpp)
  b=$src/build/native-release
  g++ -O3 -DNDEBUG -std=c++20 -I"$src" -shared -fPIC -o "$out/$name.so" "${sources[@]}" \
    -Wl,--whole-archive "$b/GPU/liblumevo_gpu.a" "$b/GPUEmu/liblumevo_gpuemu.a" "$b/POS/liblumevo_pos.a" \
    -Wl,--no-whole-archive -Wl,-Bsymbolic
  b=$src/build/win32
  i686-w64-mingw32-g++ -O3 -DNDEBUG -msse2 -mfpmath=sse -std=c++20 -I"$src" -shared -o "$out/$name.dll" \
    "${sources[@]}" -Wl,--whole-archive "$b/GPU/liblumevo_gpu.a" "$b/GPUEmu/liblumevo_gpuemu.a" \
    "$b/POS/liblumevo_pos.a" -Wl,--no-whole-archive -static-libgcc -static-libstdc++ -Wl,--export-all-symbols
}

echo "bench_ab: building $rev and the working tree" >&2
build_core "$base"
cmake --preset native-release >/dev/null
cmake --build --preset native-release --target lumevo_gpu lumevo_core_ab >/dev/null
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target lumevo_gpu lumevo_core_ab_win32 >/dev/null
link_core "$base" base
link_core . tree

# From one process to the next the two builds' ratio still moves, by up to a third on the
# fill-like workloads (each build's video memory is placed anew): the median of several.
runs=${LUMEVO_AB_RUNS:-5}
for run in $(seq "$runs"); do
  echo "bench_ab: run $run of $runs, native and 32-bit" >&2
  taskset -c "$cpu" build/native-release/tests/bench/lumevo_core_ab "$out/base.so" "$out/tree.so" \
    --rounds "$rounds" >"$out/native-$run.csv"
  LUMEVO_HEADLESS=1 taskset -c "$cpu" scripts/wine_display.sh build/win32/tests/bench/lumevo_core_ab_win32.exe \
    "$out/base.dll" "$out/tree.dll" --rounds "$rounds" | tr -d '\r' >"$out/dll-$run.csv"
done

/usr/bin/python3 - "$rev" "$out" "$runs" <<'PY' | tee "$out/bench_ab.txt"
import csv, statistics, sys
rev, out, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
def medians(side):
    rows = [list(csv.DictReader(open(f"{out}/{side}-{r}.csv"))) for r in range(1, runs + 1)]
    return {row["workload"]: (row["label"], statistics.median(float(rs[i]["b_speedup"]) for rs in rows))
            for i, row in enumerate(rows[0])}
native, dll = medians("native"), medians("dll")
print(f"{'times faster than ' + rev + ' (median of ' + str(runs) + ')':48s} {'native':>7s} {'32-bit':>7s}")
for workload, (label, n) in native.items():
    print(f"{label:48s} {n:7.3f} {dll[workload][1]:7.3f}")
PY
