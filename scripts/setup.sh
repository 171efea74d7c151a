#!/usr/bin/env bash
# Installs, only where missing, every package the builds and their tests need on a
# Debian machine (12 or later), and any further packages named as arguments (a script's own
# needs). Silent when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev googletest libbenchmark-dev
  g++-mingw-w64-i686
  wine wine32:i386
  xvfb xauth
  clang
  emscripten nodejs
  chromium
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

updated=0
install_missing() {
  local missing=() p
  for p in "$@"; do installed "$p" || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  if [ "$updated" -eq 0 ]; then
    "${sudo_cmd[@]}" apt-get update -qq
    updated=1
  fi
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture" >&2
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
install_missing "${packages[@]}" "$@"

# The fuzzers' runtime (libFuzzer and the sanitizers) comes with the clang release in use,
# packaged under its major version.
clang_major=$(clang -dumpversion | cut -d. -f1)
install_missing "libclang-rt-${clang_major}-dev"

# npm, for the page test's puppeteer-core: part of some Node packagings, a package of its own
# in Debian's.
command -v npm >/dev/null || install_missing npm
