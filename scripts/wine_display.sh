#!/usr/bin/env bash
# Runs a Windows program under Wine with a throw-away 32-bit prefix, on the X display of the
# session when there is one (the window is then visible), otherwise -- or always, with
# LUMEVO_HEADLESS=1, as the tests use it -- on a private headless Xvfb screen of depth
# LUMEVO_XVFB_DEPTH (16). Usage: wine_display.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail

work=$(mktemp -d /tmp/lumevo-wine.XXXXXX)
export WINEPREFIX=$work/prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ] || [ "${LUMEVO_HEADLESS:-0}" = 1 ]; then
  mkfifo "$work/displayfd"
  Xvfb -displayfd 3 -screen 0 "1024x768x${LUMEVO_XVFB_DEPTH:-16}" -nolisten tcp 3>"$work/displayfd" >/dev/null 2>&1 &
  xvfb=$!
  read -r -t 20 number <"$work/displayfd"
  export DISPLAY=":$number"
fi

wineboot -i >/dev/null 2>&1 || true
wine "$@"
