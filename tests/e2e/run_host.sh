#!/usr/bin/env bash
# Runs the Win32 test host on the plugin under Wine, inside a private Xvfb screen of the given
# depth and a private throw-away Wine prefix (so that runs at different depths, and the unit
# tests running beside them, cannot share a desktop), in a folder of its own where the host
# writes its screenshots and the plugin its snapshots.
# Usage: run_host.sh DEPTH HOST_EXE PLUGIN_DLL [--fullscreen]; the option goes to the host (the
# full-screen run with the plugin's defaults). With LUMEVO_E2E_OUT set, the snapshots and
# screenshots of the run are kept in its subfolder depthDEPTH (fullscreen-depthDEPTH).
set -euo pipefail
depth=$1 host=$2 plugin=$3
shift 3
kept=depth$depth
if [ "${1:-}" = --fullscreen ]; then kept=fullscreen-depth$depth; fi

runner=$(realpath "$(dirname "$0")/../../scripts/wine_display.sh")
host=$(realpath "$host") plugin=$(realpath "$plugin")
work=$(mktemp -d /tmp/lumevo-e2e.XXXXXX)
cleanup() {
  if [ -n "${LUMEVO_E2E_OUT:-}" ]; then
    mkdir -p "$LUMEVO_E2E_OUT/$kept" && cp "$work"/*.bmp "$LUMEVO_E2E_OUT/$kept"/ 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cd "$work"
LUMEVO_HEADLESS=1 LUMEVO_XVFB_DEPTH=$depth bash "$runner" "$host" "$@" "$plugin"
