#!/usr/bin/env bash
# The main job: builds the real 32-bit plugin, generates the demo scene's trace and replays it
# through gpuLumevo.dll under Wine, as an emulator host would drive it. The snapshots the demo
# takes (F8) and a screenshot of the window are left in out/demo.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target gpuLumevo lumevo_replay_win32 demo_trace

out=out/demo
rm -rf "$out"
mkdir -p "$out"
build=build/win32
scripts/wine_display.sh "$build/tools/demo/demo_trace.exe" "$out/demo.trace"
scripts/wine_display.sh "$build/tools/replay/lumevo_replay_win32.exe" --out "$out" --screenshot 120,249 \
  "$build/GPU/gpuLumevo.dll" "$out/demo.trace"

for picture in "$out"/*.bmp; do
  python3 tools/bmp_to_png.py "$picture" "${picture%.bmp}.png"
done
echo
echo "Demo done. Snapshots (zyn*.png, zyn*.bmp) and screenshots (screen*.png) are in $(cd "$out" && pwd)"
ls "$out"
