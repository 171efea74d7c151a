#!/usr/bin/env bash
# How the trace inspector loads and seeks long traces, and the memory it holds: a 30-minute
# trace (the demo's animation, 108,000 blanks) and traces of 1,000,000 and 5,000,000 vertical
# blanks and nothing else (the header and one byte a blank), each opened by the page in
# headless Chromium and sought in; beside each, the native core on the same trace (the
# WebAssembly core's yardstick: its time, frames a second and peak resident memory). Prints
# the figures and writes them to build/bench-inspector/seek.txt.
# Usage: scripts/bench_inspector.sh [MINUTES]  (30 by default)
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-30}
scripts/setup.sh all
cmake --preset native-release >/dev/null
cmake --build --preset native-release --target demo_trace lumevo_inspector_hashes
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target lumevo_core
(cd tests/inspector && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)

out=build/bench-inspector
rm -rf "$out"
mkdir -p "$out"
build/native-release/tools/demo/demo_trace --minutes "$minutes" "$out/demo-${minutes}min.trace"
for blanks in 1000000 5000000; do
  # A vertical-blank record is the one byte 10, a line feed.
  { printf 'LMVTRACE\001\000\000\000\000\000\000\000'; head -c "$blanks" /dev/zero | tr '\0' '\n'; } >"$out/blanks-$blanks.trace"
done

# The native core's first pass: time, frames a second and peak resident memory.
native() {
  (cd "$out" && python3 -c '
import resource, subprocess, sys, time
start = time.monotonic()
lines = subprocess.run(sys.argv[1:], check=True, capture_output=True, text=True).stdout
seconds = time.monotonic() - start
frames = int(lines.split("frames ")[-1].split()[0])
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print(f"native core, the same trace: {seconds:.2f} s, {frames / seconds:.0f} frames a second, peak {peak:.0f} MiB resident")
' ../native-release/tools/inspector/lumevo_inspector_hashes "$1")
  rm -f "$out"/zyn*.bmp
}

for trace in "demo-${minutes}min.trace" blanks-1000000.trace blanks-5000000.trace; do
  native "$trace"
  node tests/inspector/seek_bench.js "$(command -v chromium)" build/wasm/tools/inspector/lumevo_core.js "$out/$trace"
  echo
done | tee "$out/seek.txt"
