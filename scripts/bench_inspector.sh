#!/usr/bin/env bash
# How fast the trace inspector seeks in a 30-minute trace (the demo's animation, 108,000
# blanks): the page in headless Chromium opens it, then seeks; beside it, the native core's
# frames a second on the same trace (the WebAssembly core's yardstick). Prints the figures and
# writes them to build/bench-inspector/seek.txt.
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
build/native-release/tools/demo/demo_trace --minutes "$minutes" "$out/long.trace"

{
  start=$(date +%s.%N)
  frames=$(cd "$out" && ../native-release/tools/inspector/lumevo_inspector_hashes long.trace | sed -n 's/^frames \([0-9]*\) .*/\1/p')
  end=$(date +%s.%N)
  rm -f "$out"/zyn*.bmp
  python3 -c 'import sys; f, s = int(sys.argv[1]), float(sys.argv[3]) - float(sys.argv[2]); print(f"native core, the same trace: {s:.1f} s, {f / s:.0f} frames a second")' \
    "$frames" "$start" "$end"
  node tests/inspector/seek_bench.js "$(command -v chromium)" build/wasm/tools/inspector/lumevo_core.js "$out/long.trace"
} | tee "$out/seek.txt"
