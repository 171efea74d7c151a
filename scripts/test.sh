#!/usr/bin/env bash
# One command for everything: set-up; the main command (scripts/demo.sh) as a user runs it,
# and the pictures it must leave; the native build (sanitizers on) with its unit, picture and
# replay tests; the inspector's WebAssembly core against the native one and its page in a
# headless browser; the fuzzers (a bounded run each); and the 32-bit Windows build with its
# tests under Wine. Each stage says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh all

jobs=$(nproc)
started=$SECONDS
stage_done() {
  echo "test: $1 passed in $((SECONDS - started)) s" >&2
  started=$SECONDS
}

# The main command from the clone's root, with its own relative paths, then what it left.
scripts/demo.sh
cmake -DOUT=out/demo -DEXPECTED=tests/fixtures/demo_snapshots.txt -DSCREENSHOTS=120,249 \
  -P tests/demo/check_demo.cmake
stage_done "the main command"

cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"
stage_done native

# The inspector's WebAssembly core (Emscripten), run under Node against the native build,
# and its page in headless Chromium (Debian's), driven by the pinned puppeteer-core, which
# downloads no browser.
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$jobs"
(cd tests/inspector && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
ctest --preset wasm -j "$jobs"
stage_done "the inspector (wasm)"

# The fuzzers, each for a bounded time from its seeds; any finding fails the run.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"
stage_done fuzz

cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"

# A throw-away 32-bit Wine prefix, so nothing depends on (or leaks into) the user's own.
WINEPREFIX=$(mktemp -d /tmp/lumevo-wine.XXXXXX)
export WINEPREFIX WINEARCH=win32 WINEDEBUG=-all
cleanup() { wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"; }
trap cleanup EXIT
wineboot -i >/dev/null 2>&1 || true
ctest --preset win32 -j "$jobs"
stage_done "win32 (Wine)"
