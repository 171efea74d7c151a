#!/usr/bin/env bash
# One command for everything: set-up, the native build (sanitizers on) with its unit tests,
# the inspector's WebAssembly core against the native one and its page in a headless
# browser, the fuzzers (a bounded run each),
# and the 32-bit Windows build with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc)

cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

# The inspector's WebAssembly core (Emscripten), run under Node against the native build,
# and its page in headless Chromium (Debian's), driven by the pinned puppeteer-core, which
# downloads no browser.
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j "$jobs"
(cd tests/inspector && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
ctest --preset wasm -j "$jobs"

# The fuzzers, each for a bounded time from its seeds; any finding fails the run.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"

cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"

# A throw-away 32-bit Wine prefix, so nothing depends on (or leaks into) the user's own.
WINEPREFIX=$(mktemp -d /tmp/lumevo-wine.XXXXXX)
export WINEPREFIX WINEARCH=win32 WINEDEBUG=-all
cleanup() { wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"; }
trap cleanup EXIT
wineboot -i >/dev/null 2>&1 || true
ctest --preset win32 -j "$jobs"
