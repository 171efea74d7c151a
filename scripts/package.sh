#!/usr/bin/env bash
# The release: builds the 32-bit plugin and the recorder as shipped and makes the two zips in
# dist/: lumevo-<version>-win32.zip for users (both DLLs, the user guide, the licence, the
# changes) and lumevo-<version>-win32-debug.zip (the DLLs' debug information, for crash
# reports). The version is the plugin's library version (GPU/identification.h).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh demo
cmake --preset win32 -DLUMEVO_TESTS=OFF >/dev/null
cmake --build --preset win32 -j8 --target release_zips
