#!/usr/bin/env bash
# Runs the Win32 test host on the plugin under Wine, inside a private Xvfb screen of the given
# depth and a private throw-away Wine prefix (so that runs at different depths, and the unit
# tests running beside them, cannot share a desktop).
# Usage: run_host.sh DEPTH HOST_EXE PLUGIN_DLL [--fullscreen]; the option goes to the host (the
# full-screen run with the plugin's defaults). With LUMEVO_E2E_OUT set, the snapshots and
# screenshots of the run are kept in its subfolder depthDEPTH (fullscreen-depthDEPTH).
set -euo pipefail
depth=$1 host=$2 plugin=$3
shift 3
kept=depth$depth
if [ "${1:-}" = --fullscreen ]; then kept=fullscreen-depth$depth; fi

work=$(mktemp -d /tmp/lumevo-e2e.XXXXXX)
export WINEPREFIX=$work/prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb=
cleanup() {
  if [ -n "${LUMEVO_E2E_OUT:-}" ]; then
    mkdir -p "$LUMEVO_E2E_OUT/$kept" && cp "$work"/*.bmp "$LUMEVO_E2E_OUT/$kept"/ 2>/dev/null || true
  fi
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number to the pipe.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 "1024x768x$depth" -nolisten tcp 3>"$work/displayfd" >/dev/null 2>&1 &
xvfb=$!
read -r -t 20 number <"$work/displayfd"
export DISPLAY=":$number"

wineboot -i >/dev/null 2>&1 || true
# The host writes its screenshots and the plugin its snapshots into the current folder.
host=$(realpath "$host") plugin=$(realpath "$plugin")
cd "$work"
wine "$host" "$@" "$plugin"
