#!/usr/bin/env bash
# The main job: builds the real 32-bit plugin and the recorder, generates the demo scene's
# trace and replays it through gpuLumevo.dll under Wine, as an emulator host would drive it.
# The snapshots the demo takes (F8) and screenshots of the window are left in out/demo, each
# as BMP and PNG. It also builds the native tools the README names next (lumevo_trace,
# lumevo_replay, lumevo_trace_compare), without the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh demo
cmake --preset win32 -DLUMEVO_TESTS=OFF >/dev/null
cmake --build --preset win32 --target gpuLumevo gpuLumevoRec lumevo_replay_win32 demo_trace
cmake --preset native -DLUMEVO_TESTS=OFF >/dev/null
cmake --build --preset native --target lumevo_trace lumevo_replay lumevo_trace_compare

out=out/demo
rm -rf "$out"
mkdir -p "$out"
build=build/win32
scripts/wine_display.sh "$build/tools/demo/demo_trace.exe" "$out/demo.trace"
scripts/wine_display.sh "$build/tools/replay/lumevo_replay_win32.exe" --out "$out" --screenshot 120,249 --vsync \
  "$build/GPU/gpuLumevo.dll" "$out/demo.trace"

echo
echo "Demo done, in $out:"
echo "  the trace:       $out/demo.trace"
echo "  the snapshots:   $(cd "$out" && echo zyn*.bmp) (and .png)"
echo "  the screenshots: $(cd "$out" && echo screen*.bmp) (and .png)"
echo "The plugin is $build/GPU/gpuLumevo.dll, the recorder $build/GPU/gpuLumevoRec.dll; the"
echo "native tools are in build/native/tools (README.md, \"Looking at a trace\")."
