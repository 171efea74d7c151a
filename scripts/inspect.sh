#!/usr/bin/env bash
# Serves the trace inspector on localhost: the page (tools/inspector) and the WebAssembly
# core its worker loads (lumevo_core.js of the wasm build, brought up to date first), from a
# temporary folder, on a free port. With a trace, the trace is served too and the address
# printed opens it. Stops with Ctrl-C.
# Usage: scripts/inspect.sh [TRACE]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ $# -gt 1 ]; then
  echo "usage: scripts/inspect.sh [TRACE]" >&2
  exit 2
fi
trace=${1:-}
if [ -n "$trace" ] && [ ! -f "$trace" ]; then
  echo "inspect: no file $trace" >&2
  exit 1
fi

core=build/wasm/tools/inspector/lumevo_core.js
[ -f build/wasm/build.ninja ] || cmake --preset wasm >/dev/null
cmake --build --preset wasm --target lumevo_core -j 5 >/dev/null

site=$(mktemp -d /tmp/lumevo-inspect.XXXXXX)
trap 'rm -rf "$site"' EXIT
for f in index.html inspector.css inspector.js inspector_worker.js checkpoints.js frame_counts.js; do ln -s "$root/tools/inspector/$f" "$site/$f"; done
ln -s "$root/$core" "$site/lumevo_core.js"
# The page's decompressors, pinned by tests/inspector's lock file.
modules=$root/tests/inspector/node_modules
if [ ! -d "$modules/fzstd" ] || [ ! -d "$modules/xz-decompress" ]; then
  (cd "$root/tests/inspector" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci >/dev/null)
fi
ln -s "$modules/fzstd/umd/index.js" "$site/fzstd.js"
ln -s "$modules/xz-decompress/dist/package/xz-decompress.js" "$site/xz-decompress.js"
query=
if [ -n "$trace" ]; then
  name=$(basename "$trace")
  ln -s "$(realpath "$trace")" "$site/$name"
  query="?trace=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$name")"
fi

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
echo "http://127.0.0.1:$port/index.html$query"
cd "$site"
python3 -m http.server --bind 127.0.0.1 "$port" >/dev/null 2>&1
