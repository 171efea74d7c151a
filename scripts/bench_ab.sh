#!/usr/bin/env bash
# Compares the drawing core of revision REV with the working tree's, both in one process
# (tests/bench/core_ab.cpp), natively as the Release build compiles it and as the 32-bit DLL
# is compiled (mingw-w64, run under Wine): per workload, how many times faster the working
# tree is, from the totals of rounds that alternate between the two. scripts/bench.sh's
# figures move with the machine's load from run to run; these hold both builds to the same
# load. Each core is linked with its own revision's scene entry points and simulated
# platform, so REV must have tests/scenes/scene_core.cpp.
# --instructions counts instead, under callgrind, the instructions each workload takes through
# each core (tests/bench/core_ab.cpp --instructions), natively and 32-bit: the 32-bit core is
# compiled by the native compiler for i386 with the DLL's code options and its ABI's 4-byte stack
# alignment, since Wine's processes cannot be run under valgrind. Counts do not move with the
# machine; they see neither memory stalls nor code placement, which the timings do.
# Usage: scripts/bench_ab.sh [--instructions] REV [ROUNDS]   (100 rounds by default, in
# LUMEVO_AB_RUNS = 5 processes pinned to core LUMEVO_BENCH_CPU = 1; writes build/bench-ab/)
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: scripts/bench_ab.sh [--instructions] REV [ROUNDS]"
instructions=0
if [ "${1:-}" = --instructions ]; then
  instructions=1
  shift
fi
rev=${1:?$usage}
rounds=${2:-100}
cpu=${LUMEVO_BENCH_CPU:-1}
out=build/bench-ab
base=$out/base-src

if [ "$instructions" = 1 ]; then scripts/setup.sh all valgrind g++-multilib; else scripts/setup.sh all; fi
rm -rf "$out"
mkdir -p "$base"
git archive "$rev" | tar -x -C "$base"

# The core libraries of a source tree, both builds.
build_core() {
  (cd "$1" && cmake --preset native-release -DLUMEVO_TESTS=OFF >/dev/null &&
     cmake --build --preset native-release --target lumevo_gpu >/dev/null &&
     cmake --preset win32 -DLUMEVO_TESTS=OFF >/dev/null && cmake --build --preset win32 --target lumevo_gpu >/dev/null)
}
# The scene libraries of a source tree's core, native and the DLL (native alone when ONLY is
# native): link_core SRC NAME [ONLY].
link_core() {
  local src=$1 name=$2 only=${3:-} b
  local sources=("$src/tests/scenes/scene_core.cpp" "$src"/platform/sim/*.cpp)
  b=$src/build/native-release
  g++ -O3 -DNDEBUG -std=c++20 -I"$src" -shared -fPIC -o "$out/$name.so" "${sources[@]}" \
    -Wl,--whole-archive "$b/GPU/liblumevo_gpu.a" "$b/GPUEmu/liblumevo_gpuemu.a" "$b/POS/liblumevo_pos.a" \
    -Wl,--no-whole-archive -Wl,-Bsymbolic
  [ "$only" = native ] && return 0
  b=$src/build/win32
  i686-w64-mingw32-g++ -O3 -DNDEBUG -msse2 -mfpmath=sse -std=c++20 -I"$src" -shared -o "$out/$name.dll" \
    "${sources[@]}" -Wl,--whole-archive "$b/GPU/liblumevo_gpu.a" "$b/GPUEmu/liblumevo_gpuemu.a" \
    "$b/POS/liblumevo_pos.a" -Wl,--no-whole-archive -static-libgcc -static-libstdc++ -Wl,--export-all-symbols
}

# The i386 scene library of a source tree's core, as the DLL's code is compiled (its libraries
# are their directories' sources): link_core_i386 SRC NAME.
link_core_i386() {
  local src=$1 name=$2
  g++ -m32 -O3 -DNDEBUG -msse2 -mfpmath=sse -mincoming-stack-boundary=2 -mpreferred-stack-boundary=2 -std=c++20 \
    -I"$src" -shared -fno-pic -o "$out/$name-i386.so" "$src/tests/scenes/scene_core.cpp" "$src"/platform/sim/*.cpp \
    "$src"/GPU/*.cpp "$src"/GPUEmu/*.cpp "$src"/POS/*.cpp -Wl,-Bsymbolic -Wl,-z,notext
}

if [ "$instructions" = 1 ]; then
  echo "bench_ab: building $rev and the working tree, native and i386" >&2
  (cd "$base" && cmake --preset native-release -DLUMEVO_TESTS=OFF >/dev/null &&
     cmake --build --preset native-release --target lumevo_gpu >/dev/null)
  cmake --preset native-release >/dev/null
  cmake --build --preset native-release --target lumevo_gpu >/dev/null
  for side in native i386; do
    if [ "$side" = native ]; then
      link_core "$base" base native
      link_core . tree native
      flags=()
    else
      link_core_i386 "$base" base
      link_core_i386 . tree
      flags=(-m32)
    fi
    g++ "${flags[@]}" -O2 -std=c++20 -I. -o "$out/core_ab-$side" tests/bench/core_ab.cpp -ldl
    suffix=$([ "$side" = native ] && echo .so || echo -i386.so)
    echo "bench_ab: counting, $side" >&2
    valgrind --tool=callgrind --callgrind-out-file="$out/callgrind-$side.%p" "$out/core_ab-$side" \
      "$out/base$suffix" "$out/tree$suffix" --instructions >"$out/workloads.csv" 2>"$out/valgrind-$side.log"
  done
  /usr/bin/python3 - "$rev" "$out" <<'PY' | tee "$out/bench_ab.txt"
import csv, glob, sys
sys.path.insert(0, "tests/bench")
from instruction_table import dumps
rev, out = sys.argv[1], sys.argv[2]
counts = {side: dumps(glob.glob(f"{out}/callgrind-{side}.*")) for side in ("native", "i386")}
print(f"{'instructions a unit':40s} {'unit':9s} {'native: ' + rev:>15s} {'tree':>9s} {'ratio':>5s}"
      f" {'32-bit: ' + rev:>15s} {'tree':>9s} {'ratio':>5s}")
for row in csv.DictReader(open(f"{out}/workloads.csv")):
    cells = []
    for side in ("native", "i386"):
        a, b = (counts[side][f"{k}.{row['workload']}"] / float(row["count"]) for k in "ab")
        cells.append(f"{a:15.2f} {b:9.2f} {a / b:5.3f}")
    print(f"{row['label']:40s} {row['unit']:9s} {cells[0]} {cells[1]}")
PY
  exit 0
fi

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
