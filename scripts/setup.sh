#!/usr/bin/env bash
# Installs, only where missing, the Debian packages (Debian 12 or later) of one profile, and
# any further packages named after it (a script's own needs). Silent when everything is
# already there.
#   demo: what the main command needs: the builds' tools, the 32-bit cross compiler, Wine
#         and Xvfb, libpng for the native tools' pictures, and libzstd and liblzma for their
#         compressed GPU dumps and traces.
#   all:  everything the tests need besides: Python for their scripts (matplotlib for the
#         benchmark's chart), the zstd and xz tools the page test compresses with, GoogleTest, Google
#         Benchmark, clang with its fuzzing runtime, Emscripten and Node for the inspector's
#         core, Chromium for its page.
# Usage: scripts/setup.sh demo|all [PACKAGE...]
set -euo pipefail

profile=${1:-}
case "$profile" in
  demo | all) shift ;;
  *)
    echo "usage: scripts/setup.sh demo|all [PACKAGE...]" >&2
    exit 2
    ;;
esac

packages=(
  cmake ninja-build g++ pkg-config libpng-dev libzstd-dev liblzma-dev
  g++-mingw-w64-i686
  wine wine32:i386
  xvfb xauth
)
if [ "$profile" = all ]; then
  packages+=(
    python3 python3-matplotlib
    zstd xz-utils
    libgtest-dev googletest libbenchmark-dev
    clang
    emscripten nodejs
    chromium
  )
fi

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

if [ "$profile" = all ]; then
  # The fuzzers' runtime (libFuzzer and the sanitizers) comes with the clang release in use,
  # packaged under its major version.
  clang_major=$(clang -dumpversion | cut -d. -f1)
  install_missing "libclang-rt-${clang_major}-dev"

  # npm, for the page test's puppeteer-core: part of some Node packagings, a package of its
  # own in Debian's.
  command -v npm >/dev/null || install_missing npm
fi
